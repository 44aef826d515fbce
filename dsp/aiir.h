// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>

#include "dsp/section_step.h"

namespace quadrion {

// Second-order recursive section, direct form I, 64-bit state.
// Coefficients (Q16) come with every call: c0..c2 feed-forward, c3 and c4 feedback.
class aiir {
 public:
  // fraction: bits below the unit that the output (and so the recursion) keeps;
  // the feed-forward sum is scaled up by as many before the feedback.
  explicit aiir(int32_t shift, int32_t fraction = 0) : shift_(shift), fraction_(fraction) {}

  int32_t process(int32_t x, int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    using W = ScalarWord;
    const int32_t q[5] = {c0, c1, c2, c3, c4};
    const SectionCoefs<W> k(q);
    const W::U ff = AiirFeedForward<W>(W::FromInt(x), W::FromInt(x1_), W::FromInt(x2_), k)
                    << fraction_;
    const int64_t y = W::ToInt(AiirOutput<W>(ff, W::FromInt(y1_), W::FromInt(y2_), k, shift_));
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<int32_t>(static_cast<uint32_t>(y));
  }

  void Reset() { x1_ = x2_ = y1_ = y2_ = 0; }

  // The state, for block versions of process() (demod/recursive_sections.h).
  struct State {
    int64_t x1, x2, y1, y2;
  };
  State state() const { return {x1_, x2_, y1_, y2_}; }
  void setState(const State& s) {
    x1_ = s.x1;
    x2_ = s.x2;
    y1_ = s.y1;
    y2_ = s.y2;
  }
  int32_t shift() const { return shift_; }
  int32_t fraction() const { return fraction_; }

 private:
  int64_t x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  int32_t shift_;
  int32_t fraction_;
};

}  // namespace quadrion
