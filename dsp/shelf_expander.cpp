// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/shelf_expander.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/difference_model.h"
#include "dsp/transition_deemphasis.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

constexpr int kQ = kShelfCoefBits;

// Unsigned subtraction wraps modulo 2^64, where signed overflow would be undefined.
inline int64_t WrapSub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t kOne = int64_t{1} << kQ;

// Solves the loop for x before s is known: h holds the part of s that depends on the past, so one
// division gives x, and s then follows from x. The envelope is updated last, so a sample's
// coefficients come from earlier samples only.
inline __attribute__((always_inline)) int32_t Step(const ExpanderCoefs& c, ExpanderState& st,
                                                   int32_t y) {
  // The side path's coefficients from the envelope so far.
  const int64_t ratio = ((st.envelope >> kQ) * c.inverseRef) >> 32;  // Q20
  // Q16 times Q20 >> 20 stays Q16, times Q20 is Q36, and the last shift, 8, gives Q28. These are
  // plain signed products, kept in range by the cap on the envelope.
  const int64_t t = c.cornerTerm + ((((c.slideTerm * ratio) >> 20) * ratio) >> (16 + 20 - kQ));
  // b0 = 1 / (1 + t), and p = (1 - t) / (1 + t) = 2 b0 - 1. For t = 2^28 (1.0), b0 = 2^56 / 2^29 =
  // 2^27 (0.5) and p = 0.
  const int64_t b0 = (kOne << kQ) / (kOne + t);
  const int64_t p = 2 * b0 - kOne;
  const int64_t h = WrapSub64(WrapMul64(p, st.s1), WrapMul64(b0, st.x1));  // Q40
  const int64_t num = WrapSub64(WrapMul64(y, kOne), WrapMul64(c.sideGain, h >> kQ));
  // Q40 over Q28 gives Q12. From a zero state with k = 1 and b0 = 0.5, y = 4096 gives x = 2730 and
  // s = 1365; x + k s = 4095 meets y to the rounding.
  const int64_t x = num / (kOne + ((c.sideGain * b0) >> kQ));
  const int64_t s = WrapAdd64(WrapMul64(b0, x), h) >> kQ;
  // After the shift by 28, |s| is at most 2^35, so the negation cannot overflow.
  const int64_t level = std::min(s < 0 ? -s : s, c.maxEnvelope);
  const int64_t step = level - (st.envelope >> kQ);
  st.envelope += step * (step > 0 ? c.attack : c.release);
  // The full 64-bit x is fed back; only the returned word is cut to 32 bits.
  st.x1 = x;
  st.s1 = s;
  return Low32(x);
}

// A recursion through a division has nothing to spread over vector lanes; each
// level compiles it with its own instructions all the same.
inline __attribute__((always_inline)) void RunBlock(const ExpanderCoefs& c, ExpanderState& state,
                                                    const int32_t* in, int32_t* out, int count) {
  ExpanderState st = state;
  for (int n = 0; n < count; ++n) out[n] = Step(c, st, in[n]);
  state = st;
}

// Two sides' recursions in one loop: each is a chain of dependent steps (two
// divisions among them), so the second fills the first's waits.
inline __attribute__((always_inline)) void RunPair(const ExpanderPair& a, const ExpanderPair& b,
                                                   int count) {
  // Each side runs on a copy written back at the end, so the two states must be distinct: with a
  // shared one, b's result would replace a's.
  ExpanderState sa = *a.state, sb = *b.state;
  for (int n = 0; n < count; ++n) {
    a.out[n] = Step(*a.coefs, sa, a.in[n]);
    b.out[n] = Step(*b.coefs, sb, b.in[n]);
  }
  *a.state = sa;
  *b.state = sb;
}

void BlockBaseline(const ExpanderCoefs& c, ExpanderState& s, const int32_t* in, int32_t* out,
                   int count) {
  RunBlock(c, s, in, out, count);
}
void PairBaseline(const ExpanderPair& a, const ExpanderPair& b, int count) {
  RunPair(a, b, count);
}
#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void BlockAvx2(const ExpanderCoefs& c, ExpanderState& s, const int32_t* in,
                                    int32_t* out, int count) {
  RunBlock(c, s, in, out, count);
}
QUADRION_TARGET_AVX512 void BlockAvx512(const ExpanderCoefs& c, ExpanderState& s, const int32_t* in,
                                        int32_t* out, int count) {
  RunBlock(c, s, in, out, count);
}
QUADRION_TARGET_AVX2 void PairAvx2(const ExpanderPair& a, const ExpanderPair& b, int count) {
  RunPair(a, b, count);
}
QUADRION_TARGET_AVX512 void PairAvx512(const ExpanderPair& a, const ExpanderPair& b, int count) {
  RunPair(a, b, count);
}
#endif

// Rounds v * 2^bits to nearest, halves away from zero: Q(0.5, 28) is 134217728.
int64_t Q(double v, int bits) {
  return std::llround(std::ldexp(v, bits));
}

}  // namespace

ExpanderCoefs DesignExpander(double referenceHz, double attackMs, double releaseMs, double rate) {
  const double reference = kTransitionGain * PhaseUnitsPerSample(referenceHz, rate) *
                           std::ldexp(1.0, kTransitionOutBits);
  const double t0 = ShelfCornerTerm(rate);
  ExpanderCoefs c;
  // 52 = 32 + 20: an envelope equal to the reference gives 2^52 >> 32 = 2^20, which is 1.0 in Q20.
  // The reference must not be 0.
  c.inverseRef = Q(1.0 / reference, 52);
  c.maxEnvelope = std::llround(kShelfMaxRatio * reference);
  c.cornerTerm = Q(t0, kQ);
  c.slideTerm = Q(t0 * kShelfSlide, 16);
  c.sideGain = Q(ShelfSideGain(), kQ);
  c.attack = Q(EnvelopeWeight(attackMs, rate), kQ);
  c.release = Q(EnvelopeWeight(releaseMs, rate), kQ);
  return c;
}

// The level goes to AtLevel as given; the constructor passes it through UsableSimdLevel first.
ExpanderBlockFn ExpanderBlockAt(SimdLevel level) {
  static const PerLevel<ExpanderBlockFn> kTable =
      QUADRION_PER_LEVEL(BlockBaseline, BlockAvx2, BlockAvx512, BlockAvx512);
  return AtLevel(kTable, level);
}

ExpanderPairFn ExpanderPairAt(SimdLevel level) {
  static const PerLevel<ExpanderPairFn> kTable =
      QUADRION_PER_LEVEL(PairBaseline, PairAvx2, PairAvx512, PairAvx512);
  return AtLevel(kTable, level);
}

ShelfExpander::ShelfExpander(const ExpanderCoefs& coefs, SimdLevel level)
    : coefs_(coefs),
      block_(ExpanderBlockAt(UsableSimdLevel(level))),
      pair_(ExpanderPairAt(UsableSimdLevel(level))) {}

void ShelfExpander::ProcessPair(ShelfExpander& a, const int32_t* inA, int32_t* outA,
                                ShelfExpander& b, const int32_t* inB, int32_t* outB, int count) {
  a.pair_({&a.coefs_, &a.state_, inA, outA}, {&b.coefs_, &b.state_, inB, outB}, count);
}

// Repeats Step with the shifts written out (56 = 2 * 28, 8 = 16 + 20 - 28). Since shifts and
// divisions drop bits, a change to their order must be made in both to keep the outputs equal.
int32_t ShelfExpander::process(int32_t y) {
  ExpanderState& st = state_;
  const ExpanderCoefs& c = coefs_;
  const int64_t ratio = ((st.envelope >> 28) * c.inverseRef) >> 32;
  const int64_t t = c.cornerTerm + ((((c.slideTerm * ratio) >> 20) * ratio) >> 8);
  const int64_t b0 = (int64_t{1} << 56) / ((int64_t{1} << 28) + t);
  const int64_t p = 2 * b0 - (int64_t{1} << 28);
  const int64_t h = WrapSub64(WrapMul64(p, st.s1), WrapMul64(b0, st.x1));
  const int64_t num = WrapSub64(WrapMul64(y, int64_t{1} << 28), WrapMul64(c.sideGain, h >> 28));
  const int64_t x = num / ((int64_t{1} << 28) + ((c.sideGain * b0) >> 28));
  const int64_t s = WrapAdd64(WrapMul64(b0, x), h) >> 28;
  const int64_t level = std::min<int64_t>(s < 0 ? -s : s, c.maxEnvelope);
  if (level > st.envelope >> 28) {
    st.envelope += (level - (st.envelope >> 28)) * c.attack;
  } else {
    st.envelope += (level - (st.envelope >> 28)) * c.release;
  }
  st.x1 = x;
  st.s1 = s;
  return Low32(x);
}

}  // namespace quadrion
