// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The block processors against their sample-by-sample reference: two banks
// built alike, the same halves in, the same bytes, results and records out.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "demod/block_processor.h"
#include "dsp/simd_level.h"

namespace quadrion {

void PrintTo(SimdLevel level, std::ostream* os);
void PrintTo(const HalfResult& r, std::ostream* os);
void PrintTo(const BlockResult& r, std::ostream* os);

namespace testing {

using Generator = std::function<std::vector<uint8_t>(int half, int32_t frames)>;

struct Case {
  std::string name;
  Generator capture;
  int32_t threshold = 0, preGain = 0, sepL = 0, sepR = 0;
  bool gate = true;
  bool log = false;
  bool requests = false;  // raise all three Auto requests before every half
  int halves = 1;
  int32_t frames = 8000;
  ChainOptions chain{};
};

void PrintTo(const Case& c, std::ostream* os);

// Signals that open the gate, hold it, wrap the arithmetic, and the chain's
// options, over one or more halves of various lengths.
std::vector<Case> EquivalenceCases();

// The case's positions, as settings and as the window's scroll bars hold them.
BlockSettings SettingsOf(const Case& c);
void SetPositions(ControlPositions& positions, const Case& c);

// A processor under test: ProcessHalf's signature.
using HalfFn = std::function<BlockResult(DemodBank&, int, const uint8_t*, uint8_t*,
                                         const BlockPorts&, int32_t)>;

// Runs the case through `process` on a bank built at `level` and through
// ProcessHalfPerSample, and expects the same bytes (and bytes past the frames
// left alone), results, phases and records.
void ExpectSameAsReference(const Case& c, SimdLevel level, const HalfFn& process);

// Every vector level this CPU has.
std::vector<SimdLevel> CpuLevels();

// "Case_level", for test names that show which levels a run checked.
std::string CaseLevelName(const Case& c, SimdLevel level);

}  // namespace testing
}  // namespace quadrion
