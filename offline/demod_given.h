// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a demodulation takes before its input is read: the settings file merged
// into the options, the positions the options give over it, and the warnings of
// what neither gives.
#include <array>

#include "demod/demodulate_sample.h"
#include "offline/demodulate_file.h"

namespace quadrion::offline {

struct GivenChain {
  DemodOptions options;            // with the chain the settings file chooses
  BlockSettings settings;          // the settings file's positions, the options' over them
  bool delayFromSettings = false;  // a side's sum delay from the settings file
  std::array<bool, 2> sideDelayFromSettings{};  // which side's
  bool diffPathFromSettings = false;            // the settings file's DiffEq
};

// Reads the settings file (when given), saying its notes and warnings and what
// --no-auto or a run without --auto leaves at 0.
GivenChain SettleGiven(const DemodOptions& given, const DemodMessages& messages);

}  // namespace quadrion::offline
