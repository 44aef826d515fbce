// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/transition_deemphasis.h"

#include <cmath>
#include <numbers>

#include "dsp/difference_model.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

// Runs a one-pole recursive filter over 32-bit samples in wrapping 64-bit fixed point.
// DesignTransition turns a frequency and a rate into Q28 coefficients, and the constructor picks
// the block kernel for a level the CPU can run. process and the kernels advance the same state
// with the same arithmetic, so a stream may be cut into blocks anywhere without changing the
// output.
constexpr int kDropBits = 16 - kTransitionOutBits;

inline __attribute__((always_inline)) int32_t Step(const TransitionCoefs& c, TransitionState& st,
                                                   int32_t u) {
  // Widened before adding, as the sum of two 32-bit inputs can need 33 bits.
  const int64_t pair = int64_t{u} + st.u;
  st.u = u;
  st.y = WrapAdd64(WrapMul64(c.gain, pair), WrapMul64(c.pole, st.y)) >> kTransitionCoefBits;
  // Only the output loses these 4 bits; the recursion goes on from the full st.y, so this rounding
  // is not fed back.
  return Low32(st.y >> kDropBits);
}

// A first-order recursion has nothing to spread over vector lanes; each level
// compiles it with its own instructions all the same, so that the chain clone
// of a level calls code of that level.
inline __attribute__((always_inline)) void RunBlock(const TransitionCoefs& c,
                                                    TransitionState& state, const int32_t* in,
                                                    int32_t* out, int count) {
  TransitionState st = state;
  for (int n = 0; n < count; ++n) out[n] = Step(c, st, in[n]);
  state = st;
}

void BlockBaseline(const TransitionCoefs& c, TransitionState& s, const int32_t* in, int32_t* out,
                   int count) {
  RunBlock(c, s, in, out, count);
}
#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void BlockAvx2(const TransitionCoefs& c, TransitionState& s, const int32_t* in,
                                    int32_t* out, int count) {
  RunBlock(c, s, in, out, count);
}
QUADRION_TARGET_AVX512 void BlockAvx512(const TransitionCoefs& c, TransitionState& s,
                                        const int32_t* in, int32_t* out, int count) {
  RunBlock(c, s, in, out, count);
}
#endif

}  // namespace

TransitionCoefs DesignTransition(double transitionHz, double rate) {
  const double tau = 1.0 / (2.0 * std::numbers::pi * transitionHz);
  // Positive below rate / pi and negative above it, but of magnitude under 1 for a positive
  // frequency, so the recursion decays.
  const double p = (2.0 * rate * tau - 1.0) / (2.0 * rate * tau + 1.0);
  const double scale = std::ldexp(1.0, kTransitionCoefBits);
  // Half of 1 - p because each step adds two inputs: a constant u settles at gain * 2u / (1 - p) =
  // kTransitionGain * u.
  return {std::llround(kTransitionGain * (1.0 - p) / 2.0 * scale), std::llround(p * scale)};
}

TransitionBlockFn TransitionBlockAt(SimdLevel level) {
  static const PerLevel<TransitionBlockFn> kTable =
      QUADRION_PER_LEVEL(BlockBaseline, BlockAvx2, BlockAvx512, BlockAvx512);
  return AtLevel(kTable, level);
}

TransitionDeemphasis::TransitionDeemphasis(const TransitionCoefs& coefs, SimdLevel level)
    : coefs_(coefs), block_(TransitionBlockAt(UsableSimdLevel(level))) {}

int32_t TransitionDeemphasis::process(int32_t u) {
  const int64_t feed = WrapMul64(coefs_.gain, int64_t{u} + state_.u);
  state_.u = u;
  state_.y = WrapAdd64(feed, WrapMul64(coefs_.pole, state_.y)) >> kTransitionCoefBits;
  return Low32(state_.y >> (16 - kTransitionOutBits));
}

}  // namespace quadrion
