// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The start and end of a half around its chain, for the processors that run
// the chain's sides their own way (ProcessHalf, TwoSideProcessor).
#include <cstdint>

#include "demod/block_processor.h"
#include "demod/chunk_chain.h"

namespace quadrion {

struct BlockStart {
  BlockSettings settings;
  bool sepLRequested = false;
  bool sepRRequested = false;
};

// Reads the controls and takes the bank's separation requests.
BlockStart BeginHalf(DemodBank& bank, const ControlPositions* positions);

// The BlockResult from the sides' totals: takes the threshold request, hands
// the result to ports.results and returns it.
BlockResult FinishHalf(DemodBank& bank, const BlockStart& start, const SideTotals (&totals)[2],
                       const BlockPorts& ports, const uint8_t* capture, int32_t frames);

}  // namespace quadrion
