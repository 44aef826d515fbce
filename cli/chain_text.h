#pragma once
// How the command-line tool names the chain's opt-in variants in its reports.
#include <array>
#include <string>

#include "demod/demod_bank.h"

namespace quadrion::cli {

// "44", "50.5", or "left 50.47, right 50.52" when the sides differ; then
// ", wide difference band" when it is chosen.
std::string SumDelayText(const ChainOptions& chain);

// The summary line scripts read: "alignment   left 50.47  right 50.52 samples".
std::string AlignmentLine(const std::array<double, 2>& delays);

}  // namespace quadrion::cli
