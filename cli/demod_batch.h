// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli demod IN... --output-dir DIR: the offline library's batch, its
// messages on err and each input's summary on out.
#include <ostream>
#include <string>
#include <vector>

#include "cli/demod_command.h"
#include "offline/demod_batch.h"

namespace quadrion::cli {

// One side cut into options.tracks in `dir` (made when missing).
int RunDemodTracks(const DemodCommandOptions& options, const std::string& dir, std::ostream& out,
                   std::ostream& err);

// Returns 0 when every input was demodulated, 1 when any failed, 2 for a bad
// command line, or the status of a signal that ended the batch.
int RunDemodBatch(const DemodCommandOptions& options, const std::vector<std::string>& inputs,
                  const std::string& dir, const std::string& extension, std::ostream& out,
                  std::ostream& err);

}  // namespace quadrion::cli
