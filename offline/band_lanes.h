// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Two BandLimit filters (offline/synth.h) run side by side in the two lanes of
// a vector of doubles, for the meters that pass two signals (or one signal
// through two bands) every frame. Each lane does what BandLimit::Process does,
// operation for operation and in the same order, so its outputs are the same
// bits; the lanes only take half the instructions, and the filters' state
// stays in registers over a run of frames. Two lanes are all a meter has to
// fill, and the baseline's 128-bit vectors hold them at every vector level
// (a wider level's fused multiply-add would change the bits).
#include <array>

#include "offline/synth.h"

namespace quadrion::offline {

class BandLanes {
 public:
  // Lane 0 through `first`'s sections, lane 1 through `second`'s (each from
  // its state of construction).
  BandLanes(const BandLimit& first, const BandLimit& second);

  // out0[n], out1[n]: in0[n] and in1[n] through the lanes, n from 0 to count - 1.
  void Run(const double* in0, const double* in1, double* out0, double* out1, int count);

 private:
  using Pair = double __attribute__((vector_size(16)));
  struct Section {
    Pair b0, b1, b2, a1, a2;
    Pair x1{}, x2{}, y1{}, y2{};
  };
  std::array<Section, 4> sections_;
};

}  // namespace quadrion::offline
