#pragma once
// A pass of the chain that measures each side's alignment (demod/alignment_run.h)
// over a stream of halves.
#include <array>
#include <cstdint>

#include "cli/half_feeder.h"
#include "demod/alignment_run.h"

namespace quadrion::cli {

class AlignmentPass {
 public:
  // threshold and pre-gain from `settings`; the other options (wide band) from `chain`.
  AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate);

  // Fill capture() with up to kHalfFrames frames and Run them, or hand words.
  uint8_t* capture() { return feeder_.capture(); }
  void Run(int32_t frames);
  void RunWords(const int32_t* words, int32_t frames);

  // Per side (0 left, 1 right): the delay, or why the signal could not tell.
  std::array<AlignmentEstimate, 2> Estimates() const { return terms_.Estimates(); }

 private:
  DemodBank bank_;
  ControlPositions positions_;
  HalfFeeder feeder_;
  AlignmentTerms terms_;
};

}  // namespace quadrion::cli
