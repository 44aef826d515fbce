// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A run of the chain that measures each side's alignment (see alignment.h):
// the sum path without its delay line and both separations at 1, so that each
// output pair gives back the side's sum and difference terms. Shared by the
// command-line tool and the window's calibration.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "demod/alignment.h"
#include "demod/block_processor.h"

namespace quadrion {

// The sum delay that aligns the chain's paths on a flat pick-up signal: what a
// side keeps when its own signal gives no alignment.
inline constexpr double kAlignedSumDelay = 50.5;

// The start of a run, while the filters settle, is left out of a measurement.
inline constexpr int64_t kSettleFrames = 9600;

// `chain` as the alignment run uses it: the same band, no sum delay.
ChainOptions AlignmentChain(ChainOptions chain);

// One side's (0 left, 1 right) sum and difference terms of playback frames
// `from` to `frames` of the alignment chain run at separation 1.
void SideTerms(const uint8_t* playback, int32_t from, int32_t frames, int side,
               std::vector<double>& sum, std::vector<double>& diff);

// The sum and difference terms of consecutive halves of the alignment chain's
// output, gathered for both sides.
class AlignmentTerms {
 public:
  AlignmentTerms();
  // `frames` playback frames (12 bytes each) of the chain of AlignmentChain,
  // run at separation 1; the first ones, while the filters settle, are left out.
  void Add(const uint8_t* playback, int32_t frames);
  // Per side (0 left, 1 right): the delay, or why the signal could not tell.
  std::array<AlignmentEstimate, 2> Estimates() const;

 private:
  std::array<PathAlignment, 2> sides_;
  std::vector<double> sum_, diff_;
  int64_t frames_ = 0;
};

// The whole run over `frames` captured frames (6 bytes each) with the
// threshold and pre-gain of `settings`, the band of `chain` and the carrier
// gate on or off. Stops early, with what it has, once `stop` is set.
std::array<AlignmentEstimate, 2> MeasureAlignment(const uint8_t* capture, int64_t frames,
                                                  const BlockSettings& settings,
                                                  const ChainOptions& chain, bool gate,
                                                  const std::atomic<bool>* stop = nullptr);

}  // namespace quadrion
