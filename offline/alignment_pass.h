// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pass of the chain that measures each side's sum and difference terms:
// its alignment (see demod/alignment_run.h), its separation (see
// offline/separation_meter.h) and what other meters take (TermsMeter), all
// from one run of the chain: the sum path without its delay line and both
// separations at 1, so that each side's outputs give back its terms.
// Stretches whose carrier drops out or clicks (offline/carrier_faults.h) are
// left out of every measure. The sides keep apart, so that each may run on a
// thread of its own (RunSide, then FinishHalf).
#include <array>
#include <cstdint>
#include <vector>

#include "demod/alignment_run.h"
#include "demod/block_processor.h"
#include "demod/chunk_chain.h"
#include "offline/carrier_faults.h"
#include "offline/separation_meter.h"

namespace quadrion::offline {

// A meter of the terms pass beside the separation and the alignment: it takes
// each side's terms after the chain has settled, from that side's thread.
class TermsMeter {
 public:
  virtual ~TermsMeter() = default;
  // `count` consecutive frames of side `side`'s sum and difference terms (24-bit
  // units); usable[n] is 0 for a frame in a drop-out or click.
  virtual void Add(int side, const double* sum, const double* diff, const uint8_t* usable,
                   int count) = 0;
};

class AlignmentPass {
 public:
  // What the pass measures.
  struct Measures {
    bool separation = true;
    bool alignment = true;
  };

  // threshold and pre-gain from `settings`; the other options (wide band) from `chain`.
  // Without `align` only the separations are measured, on the same chain: the
  // separations are those of a pass that aligns, to the last rounding.
  AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                bool align = true);
  AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                Measures measures, SimdLevel level = CpuSimdLevel());

  // The alignment from frames `from` to `to` of the pass alone (by default
  // every frame after the chain has settled); the other measures take them all.
  void AlignOver(int64_t from, int64_t to);
  // Another meter, which must outlive the pass.
  void AddMeter(TermsMeter& meter) { meters_.push_back(&meter); }

  // Fill capture() with up to kHalfFrames frames and Run them, or hand words
  // (interleaved left and right, 24-bit in bits 8 to 31).
  uint8_t* capture() { return capture_.data(); }
  BlockResult Run(int32_t frames);
  void RunWords(const int32_t* words, int32_t frames);

  // A half on threads of the caller's, in two slots so that one half can be
  // looked at while the one before runs: the drop-outs and clicks of `frames`
  // capture frames (they depend on the input alone) into `slot`; then each
  // side's share of them, from that slot (the two sides may run at once, and
  // beside the next LookAt of the other slot); then, once both ran, the half's end.
  void LookAt(const uint8_t* capture, int32_t frames, int slot);
  void RunSide(int side, const uint8_t* capture, int32_t frames, int slot);
  BlockResult FinishHalf(int32_t frames);

  // Per side (0 left, 1 right): the delay, or why the signal could not tell.
  std::array<AlignmentEstimate, 2> Estimates() const;
  // Per side: the separation that balances it (none without sum signal).
  const SeparationMeter& separation(int side) const { return sides_[side].separation; }
  // The drop-outs and clicks found so far.
  const CarrierFaults& faults() const { return faults_; }

 private:
  struct Side {
    std::vector<int32_t> words, front, rear;  // the half being run
    std::vector<double> sum, diff;            // its terms
    SeparationMeter separation;
    PathAlignment alignment;
    int64_t frames = 0;  // run so far
  };
  // Side `side`'s words[0], words[stride], ... through the chain and the meters.
  void RunSideWords(int side, const int32_t* words, int stride, int32_t frames,
                    const uint8_t* usable);
  void Take(Side& s, int32_t frames, const uint8_t* usable);
  void KeepUsable(int slot);

  DemodBank bank_;
  BlockSettings settings_;  // separations at 1
  Measures measures_;
  int64_t alignFrom_ = kSettleFrames, alignTo_ = INT64_MAX;
  std::array<Side, 2> sides_;
  CarrierFaults faults_;
  std::array<std::array<std::vector<uint8_t>, 2>, 2> usable_;  // per slot, per side
  std::vector<int32_t> lookWords_;                             // LookAt's
  SideTotals totals_[2];
  std::vector<TermsMeter*> meters_;
  std::vector<uint8_t> capture_;
};

}  // namespace quadrion::offline
