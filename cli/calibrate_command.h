// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli calibrate TRANSFER: threshold, each side's separation and
// alignment from a transfer of a test record's bands (offline/band_calibration.h),
// printed and, with a settings file, stored there for demod and the window.
#include <array>
#include <ostream>
#include <string>

#include "demod/demod_bank.h"

namespace quadrion::cli {

struct CalibrateOptions {
  std::string input;
  std::string settingsPath;  // empty: print only
  // Walls the user says are inverted: their bands' front and rear are named
  // the other way round, and no inverted wall is warned of.
  std::array<bool, 2> invert{};
  bool invertGiven = false;
  bool progress = false;
  ChainOptions chain;  // its difference path (and band) measure the bands
  // --diff-path or its options given: no model is chosen on the bands.
  bool diffPathGiven = false;
};

// Returns 0 when a side was calibrated, 1 when nothing could be found.
int RunCalibrate(const CalibrateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
