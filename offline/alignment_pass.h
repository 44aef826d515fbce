// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A pass of the chain that measures each side's alignment (see
// demod/alignment_run.h) and separation (see offline/separation_meter.h): the sum path
// without its delay line and both separations at 1, so that each output pair
// gives back the side's sum and difference terms. Stretches whose carrier
// drops out or clicks (offline/carrier_faults.h) are left out of both.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "demod/alignment_run.h"
#include "offline/carrier_faults.h"
#include "offline/frame_half.h"
#include "offline/separation_meter.h"

namespace quadrion::offline {

class AlignmentPass {
 public:
  // threshold and pre-gain from `settings`; the other options (wide band) from `chain`.
  // Without `align` only the separations are measured, on the same chain: the
  // separations are those of a pass that aligns, to the last rounding.
  AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                bool align = true);

  // Fill capture() with up to kHalfFrames frames and Run them, or hand words.
  uint8_t* capture() { return half_.capture.data(); }
  HalfResult Run(int32_t frames);
  void RunWords(const int32_t* words, int32_t frames);

  // Per side (0 left, 1 right): the delay, or why the signal could not tell.
  std::array<AlignmentEstimate, 2> Estimates() const;
  // Per side: the separation that balances it (none without sum signal).
  const SeparationMeter& separation(int side) const { return meters_[side]; }
  // The drop-outs and clicks found so far.
  const CarrierFaults& faults() const { return faults_; }

 private:
  void Take(int32_t frames);

  std::unique_ptr<HalfDecoder> decoder_;
  BlockSettings settings_;
  FrameHalf half_;
  std::array<PathAlignment, 2> sides_;
  std::array<SeparationMeter, 2> meters_;
  CarrierFaults faults_;
  std::vector<int32_t> words_;      // the half being run, as capture words
  std::vector<double> sum_, diff_;  // one side's terms of the run being taken
  int64_t frames_ = 0;
  bool align_ = true;
};

}  // namespace quadrion::offline
