// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli demod: a stereo 96 kHz transfer through the live chain into a
// four-channel file.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/libraries.h"
#include "offline/demodulate_file.h"

namespace quadrion::cli {

// The library's options, and how the command line shows the run.
struct DemodCommandOptions : DemodOptions {
  bool progress = false;  // draw the progress bar
  bool quiet = false;     // no notes on err, warnings only (the caller silences out)
  int jobs = 0;           // --jobs: the cores to use (0: those this process may run on)
  std::function<void()> beforeInstall;  // also checked before the results replace any file
  // One input of a batch: an interrupt says it is this input's outputs that
  // were not written (those of other inputs may have been).
  bool ofABatch = false;
};

// Returns the exit status; messages go to err, the summary to out.
int RunDemod(const DemodCommandOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
