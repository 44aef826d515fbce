// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The complement of the sliding-shelf compressor (dsp/difference_model.h), in
// fixed point, on the transition de-emphasis' output (kTransitionOutBits
// fraction bits).
//
// The compressor gives y = x + k s with s = b0 (x - x1) + p s1, the side path's
// high-pass, whose coefficients follow the envelope of |s| up to the sample
// before. Its complement takes y and solves that for x, the side path run on
// its own output, which is the compressor's input:
//   x = (y - k h) / (1 + k b0),  h = p s1 - b0 x1,
// one division a sample, no delay in the loop, so the two meet to the
// rounding, whatever the level and the time constants.
//
// Fixed point: coefficients Q28 (kShelfCoefBits), signals Q12 in 64 bits, every
// right shift arithmetic, the division truncating; |s| counts at most
// kShelfMaxRatio times the reference, so the envelope (Q40) and the control's
// products stay inside 64 bits for references up to 20 kHz of deviation. The output is the low 32
// bits of x.
#include <cstdint>

#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int kShelfCoefBits = 28;

struct ExpanderCoefs {
  int64_t inverseRef =
      0;  // 2^52 / reference: the envelope over the reference, Q20, is c * it >> 32
  int64_t maxEnvelope = 0;  // kShelfMaxRatio * reference
  int64_t cornerTerm = 0;   // t at low level, Q28
  int64_t slideTerm = 0;    // t's slope against (c / ref)^2, Q16
  int64_t sideGain = 0;     // k, Q28
  int64_t attack = 0;       // envelope weights, Q28
  int64_t release = 0;
};

// The reference level as the peak deviation (Hz) of a tone below the
// transition that is 0 dB re reference; the attack and release in ms.
ExpanderCoefs DesignExpander(double referenceHz, double attackMs, double releaseMs, double rate);

struct ExpanderState {
  int64_t x1 = 0;  // previous output, Q12
  int64_t s1 = 0;  // previous side-path value, Q12
  // Of |s|, Q40: the weights' products whole, so that a slow release loses
  // nothing to the shifts (with Q12 alone it ran 5 % fast).
  int64_t envelope = 0;
};

using ExpanderBlockFn = void (*)(const ExpanderCoefs& c, ExpanderState& state, const int32_t* in,
                                 int32_t* out, int count);
ExpanderBlockFn ExpanderBlockAt(SimdLevel level);

// One expander's part in a pair's run.
struct ExpanderPair {
  const ExpanderCoefs* coefs;
  ExpanderState* state;
  const int32_t* in;
  int32_t* out;
};
using ExpanderPairFn = void (*)(const ExpanderPair& a, const ExpanderPair& b, int count);
ExpanderPairFn ExpanderPairAt(SimdLevel level);

class ShelfExpander {
 public:
  explicit ShelfExpander(const ExpanderCoefs& coefs, SimdLevel level = CpuSimdLevel());
  // The plain one-sample version, which the block kernels match bit for bit.
  int32_t process(int32_t y);
  // in and out may be the same array. Allocates nothing.
  void processBlock(const int32_t* in, int32_t* out, int count) {
    block_(coefs_, state_, in, out, count);
  }
  // Two expanders (two sides) over `count` samples each, at a's vector level:
  // the same as a.processBlock and b.processBlock, faster.
  static void ProcessPair(ShelfExpander& a, const int32_t* inA, int32_t* outA, ShelfExpander& b,
                          const int32_t* inB, int32_t* outB, int count);
  const ExpanderState& state() const { return state_; }
  // Back to the state of construction.
  void Reset() { state_ = {}; }

 private:
  ExpanderCoefs coefs_;
  ExpanderState state_;
  ExpanderBlockFn block_;
  ExpanderPairFn pair_;
};

}  // namespace quadrion
