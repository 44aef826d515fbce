// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli demod IN... --output-dir DIR: one run per input, each to
// DIR/<input name>.<format>; a failed input is reported and the rest go on.
#include <ostream>
#include <string>
#include <vector>

#include "cli/demod_command.h"

namespace quadrion::cli {

// The input's name without folder and extension; standard input ("-") is "stdin".
std::string InputStem(const std::string& input);

// The output of `input` in `dir`: its name without folder and extension, with
// `extension` ("flac", "wav" or "rf64"); standard input ("-") is "stdin".
std::string BatchOutputPath(const std::string& dir, const std::string& input,
                            const std::string& extension);

// One side cut into options.tracks in `dir` (made when missing).
int RunDemodTracks(const DemodCommandOptions& options, const std::string& dir, std::ostream& out,
                   std::ostream& err);

// Returns 0 when every input was demodulated, 1 when any failed, 2 for a bad
// command line, or the status of a signal that ended the batch.
int RunDemodBatch(const DemodCommandOptions& options, const std::vector<std::string>& inputs,
                  const std::string& dir, const std::string& extension, std::ostream& out,
                  std::ostream& err);

}  // namespace quadrion::cli
