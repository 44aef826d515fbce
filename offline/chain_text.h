// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How the command-line tool names the chain's opt-in variants in its reports.
#include <array>
#include <string>

#include "demod/alignment.h"
#include "demod/demod_bank.h"

namespace quadrion::offline {

// "44", "50.5", or "left 50.47, right 50.52" when the sides differ; then
// ", wide difference band" when it is chosen.
std::string SumDelayText(const ChainOptions& chain);

// The summary line scripts read: "alignment   left 50.47  right 50.52 samples",
// with "-" for a side that gave no alignment.
std::string AlignmentLine(const std::array<AlignmentEstimate, 2>& found);

// The delays a chain uses after an alignment: each side's own; where it gave
// none, the other side's (one cartridge reads both walls), else kAlignedSumDelay.
std::array<double, 2> AlignedDelays(const std::array<AlignmentEstimate, 2>& found);

// For a side that gave no alignment: "the right side gives no alignment (too
// few frequencies to decide); it takes 50.5" (or the other side's measurement).
std::string NoAlignmentNote(int side, const std::array<AlignmentEstimate, 2>& found);

// For the summary, which delay each side uses and why: "left 50.47 (measured),
// right 50.5 (default: too few frequencies to decide)", or "right 50.47 (the
// left side's: ...)".
std::string AlignmentSources(const std::array<AlignmentEstimate, 2>& found);

}  // namespace quadrion::offline
