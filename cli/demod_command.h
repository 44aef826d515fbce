// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli demod: a stereo 96 kHz transfer through the live chain into a
// four-channel file.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/libraries.h"
#include "demod/demod_bank.h"
#include "io/track_list.h"

namespace quadrion::cli {

struct DemodOptions {
  std::string input;
  std::string output;             // with tracks: the first track's
  std::vector<TrackFile> tracks;  // cut the result into these
  // Explicit positions win over --auto and the settings file.
  std::optional<int32_t> threshold;
  std::optional<int32_t> preGain;
  std::optional<int32_t> sepLeft;
  std::optional<int32_t> sepRight;
  bool gate = true;
  std::string settingsPath;
  std::string logPath;
  bool autoMeasure = false;
  bool autoByDefault = false;  // measured because no position was given
  bool noAuto = false;         // --no-auto: positions not given stay 0, without a word
  double autoSeconds = 0;      // 0: the whole file
  ChainOptions chain;
  bool sumDelayGiven = false;   // --sum-delay: wins over the settings file
  bool align = false;           // measure the sum delays from the input first
  bool progress = false;        // draw the progress bar
  bool quiet = false;           // no notes on err, warnings only (the caller silences out)
  bool allowTruncated = false;  // demodulate what a truncated input holds
};

// Returns the exit status; messages go to err, the summary to out.
int RunDemod(const DemodOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
