// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/transition_deemphasis.h"

#include <cmath>
#include <numbers>

#include "dsp/difference_model.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

constexpr int kDropBits = 16 - kTransitionOutBits;

inline __attribute__((always_inline)) int32_t Step(const TransitionCoefs& c, int64_t& y,
                                                   int32_t u) {
  y = WrapAdd64(WrapMul64(c.gain, u), WrapMul64(c.pole, y)) >> kTransitionCoefBits;
  return Low32(y >> kDropBits);
}

// A first-order recursion has nothing to spread over vector lanes; each level
// compiles it with its own instructions all the same, so that the chain clone
// of a level calls code of that level.
inline __attribute__((always_inline)) void RunBlock(const TransitionCoefs& c, int64_t& y,
                                                    const int32_t* in, int32_t* out, int count) {
  int64_t state = y;
  for (int n = 0; n < count; ++n) out[n] = Step(c, state, in[n]);
  y = state;
}

void BlockBaseline(const TransitionCoefs& c, int64_t& y, const int32_t* in, int32_t* out,
                   int count) {
  RunBlock(c, y, in, out, count);
}
#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void BlockAvx2(const TransitionCoefs& c, int64_t& y, const int32_t* in,
                                    int32_t* out, int count) {
  RunBlock(c, y, in, out, count);
}
QUADRION_TARGET_AVX512 void BlockAvx512(const TransitionCoefs& c, int64_t& y, const int32_t* in,
                                        int32_t* out, int count) {
  RunBlock(c, y, in, out, count);
}
#endif

}  // namespace

TransitionCoefs DesignTransition(double transitionHz, double rate) {
  const double tau = 1.0 / (2.0 * std::numbers::pi * transitionHz);
  const double p = (2.0 * rate * tau - 1.0) / (2.0 * rate * tau + 1.0);
  const double scale = std::ldexp(1.0, kTransitionCoefBits);
  return {std::llround(kTransitionGain * (1.0 - p) * scale), std::llround(p * scale)};
}

TransitionBlockFn TransitionBlockAt(SimdLevel level) {
#if QUADRION_HAVE_SIMD_LEVELS
  switch (level) {
    case SimdLevel::kAvx512:
    case SimdLevel::kAvx512Vnni:
      return BlockAvx512;
    case SimdLevel::kAvx2:
      return BlockAvx2;
    default:
      break;
  }
#endif
  (void)level;
  return BlockBaseline;
}

TransitionDeemphasis::TransitionDeemphasis(const TransitionCoefs& coefs, SimdLevel level)
    : coefs_(coefs), block_(TransitionBlockAt(UsableSimdLevel(level))) {}

int32_t TransitionDeemphasis::process(int32_t u) {
  y_ = WrapAdd64(WrapMul64(coefs_.gain, u), WrapMul64(coefs_.pole, y_)) >> kTransitionCoefBits;
  return Low32(y_ >> (16 - kTransitionOutBits));
}

}  // namespace quadrion
