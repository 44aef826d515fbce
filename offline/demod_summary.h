// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a demodulation did, as the lines both front ends show after it: the
// files, the input's rate, the carrier, frames, mean gauges, the positions
// used, the alignment, what Auto would pick, and the speed.
#include <string>

#include "offline/demodulate_file.h"

namespace quadrion::offline {

// Whole lines, each ending in '\n'.
std::string DemodSummary(const DemodOptions& options, const DemodResult& result);

}  // namespace quadrion::offline
