// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>

#include "dsp/section_step.h"

namespace quadrion {

// Second-order recursive section, direct form II, 64-bit node state.
// Coefficients (Q16) come with every call: c0 and c1 feedback, c2..c4 feed-forward.
class biir {
 public:
  explicit biir(int32_t shift) : shift_(shift) {}

  int64_t process(int32_t x, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    using W = ScalarWord;
    const int32_t q[5] = {c0, c1, c2, c3, c4};
    const SectionCoefs<W> k(q);
    const W::U w1 = W::FromInt(w1_), w2 = W::FromInt(w2_);
    const W::U w = BiirNode<W>(W::FromInt(x), w1, w2, k, shift_);
    const int64_t y = W::ToInt(BiirOutput<W>(w, w1, w2, k, shift_));
    w2_ = w1_;
    w1_ = W::ToInt(w);
    return y;
  }

  void Reset() { w1_ = w2_ = 0; }

  // The state, for block versions of process() (demod/recursive_sections.h).
  struct State {
    int64_t w1, w2;
  };
  State state() const { return {w1_, w2_}; }
  void setState(const State& s) {
    w1_ = s.w1;
    w2_ = s.w2;
  }
  int32_t shift() const { return shift_; }

 private:
  int64_t w1_ = 0, w2_ = 0;
  int32_t shift_;
};

}  // namespace quadrion
