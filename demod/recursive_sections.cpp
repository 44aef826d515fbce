#include "demod/recursive_sections.h"

#include "demod/chain_shifts.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

// The lane vectors are wider than the baseline's registers; the helpers that
// pass them are always inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quadrion {

namespace {

struct Sections {
  aiir* eq[kSectionLanes];
  biir* hp[kSectionLanes];
};

Sections SectionsOf(DemodBank& bank) {
  DemodChannel& l = bank.channel(0);
  DemodChannel& r = bank.channel(1);
  return {{&l.eqDiff, &l.eqSum, &r.eqDiff, &r.eqSum},
          {&l.hpfDiff, &l.hpfSum, &r.hpfDiff, &r.hpfSum}};
}

// Left shift that keeps the kept bits of the equaliser output in the top of 32.
constexpr int kKeepShift[kSectionLanes] = {kDiffKeepShift, kSumKeepShift, kDiffKeepShift,
                                           kSumKeepShift};

// Without 64-bit vector products: the parts of each section that depend only on
// its inputs (the equaliser's feed-forward terms, the high-pass output from its
// node values) are computed for a run of frames at once, leaving two scalar
// products per step in each feedback recursion; the eight recursions share one
// loop. The sums are the sections' own, in another order, which wrapping
// arithmetic does not notice.
constexpr int kSplitRun = 256;

inline __attribute__((always_inline)) void RunSplit(DemodBank& bank,
                                                    const int32_t* const (&lpf)[kSectionLanes],
                                                    int32_t* const (&out)[kSectionLanes],
                                                    int count) {
  const Sections s = SectionsOf(bank);
  const int64_t c0 = bank.qEq[0], c1 = bank.qEq[1], c2 = bank.qEq[2];
  const auto c3 = static_cast<uint64_t>(int64_t{bank.qEq[3]});
  const auto c4 = static_cast<uint64_t>(int64_t{bank.qEq[4]});
  const auto h0 = static_cast<uint64_t>(int64_t{bank.qHpf[0]});
  const auto h1 = static_cast<uint64_t>(int64_t{bank.qHpf[1]});
  const auto h2 = static_cast<uint64_t>(int64_t{bank.qHpf[2]});
  const auto h3 = static_cast<uint64_t>(int64_t{bank.qHpf[3]});
  const auto h4 = static_cast<uint64_t>(int64_t{bank.qHpf[4]});
  for (int base = 0; base < count; base += kSplitRun) {
    const int m = count - base < kSplitRun ? count - base : kSplitRun;
    // x[k][2 + n]: equaliser inputs, after the two before the run. The states
    // x1 and x2 always hold sign-extended 32-bit inputs.
    int32_t x[kSectionLanes][kSplitRun + 2];
    uint64_t ff[kSectionLanes][kSplitRun];
    int64_t y1[kSectionLanes], y2[kSectionLanes];
    int eqShift[kSectionLanes], hpShift[kSectionLanes];
    for (int k = 0; k < kSectionLanes; ++k) {
      const aiir::State st = s.eq[k]->state();
      x[k][0] = static_cast<int32_t>(st.x2);
      x[k][1] = static_cast<int32_t>(st.x1);
      y1[k] = st.y1;
      y2[k] = st.y2;
      eqShift[k] = s.eq[k]->shift();
      hpShift[k] = s.hp[k]->shift();
      const int32_t* in = lpf[k] + base;
      int32_t* xk = x[k];
      for (int n = 0; n < m; ++n) xk[n + 2] = in[n] >> kWordShift;
      uint64_t* f = ff[k];
      for (int n = 0; n < m; ++n) {
        const auto input = static_cast<int64_t>(
            static_cast<int32_t>(static_cast<uint32_t>(xk[n + 2]) * static_cast<uint32_t>(c0)));
        f[n] = static_cast<uint64_t>(input) + static_cast<uint64_t>(xk[n + 1] * c1) +
               static_cast<uint64_t>(xk[n] * c2);
      }
    }
    // High-pass nodes: w[k][2 + n], after the two before the run.
    int64_t w[kSectionLanes][kSplitRun + 2];
    for (int k = 0; k < kSectionLanes; ++k) {
      const biir::State st = s.hp[k]->state();
      w[k][0] = st.w2;
      w[k][1] = st.w1;
    }
    // Equaliser feedback, then the high-pass node fed with the kept 16 bits of
    // the equaliser's output: eight recursions side by side.
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < kSectionLanes; ++k) {
        const int64_t y = static_cast<int64_t>(ff[k][n] + static_cast<uint64_t>(y1[k]) * c3 +
                                               static_cast<uint64_t>(y2[k]) * c4) >>
                          eqShift[k];
        y2[k] = y1[k];
        y1[k] = y;
        const int32_t t = WrapShl(Low32(y), kKeepShift[k]) >> kWordShift;
        const int64_t input = WrapShl(t, hpShift[k]);
        const uint64_t node = static_cast<uint64_t>(input) +
                              h0 * static_cast<uint64_t>(w[k][n + 1]) +
                              h1 * static_cast<uint64_t>(w[k][n]);
        w[k][n + 2] = static_cast<int64_t>(node) >> hpShift[k];
      }
    }
    for (int k = 0; k < kSectionLanes; ++k) s.eq[k]->setState({x[k][m + 1], x[k][m], y1[k], y2[k]});
    // High-pass outputs from the nodes.
    for (int k = 0; k < kSectionLanes; ++k) {
      const int64_t* wk = w[k];
      int32_t* o = out[k] + base;
      const int sh = hpShift[k];
      for (int n = 0; n < m; ++n) {
        const uint64_t sum = h2 * static_cast<uint64_t>(wk[n + 2]) +
                             h3 * static_cast<uint64_t>(wk[n + 1]) +
                             h4 * static_cast<uint64_t>(wk[n]);
        o[n] = WrapShl(Low32(static_cast<int64_t>(sum) >> sh), kWordShift);
      }
      s.hp[k]->setState({wk[m + 1], wk[m]});
    }
  }
}

void RunSplitBaseline(DemodBank& bank, const int32_t* const (&lpf)[kSectionLanes],
                      int32_t* const (&out)[kSectionLanes], int count) {
  RunSplit(bank, lpf, out, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void RunSplitAvx2(DemodBank& bank, const int32_t* const (&lpf)[kSectionLanes],
                                       int32_t* const (&out)[kSectionLanes], int count) {
  RunSplit(bank, lpf, out, count);
}
#endif

typedef int64_t I4 __attribute__((vector_size(32)));
typedef uint64_t U4 __attribute__((vector_size(32)));

// Same bits, other signedness (vector casts reinterpret).
inline __attribute__((always_inline)) U4 AsU(I4 v) {
  return (U4)v;
}
inline __attribute__((always_inline)) I4 AsI(U4 v) {
  return (I4)v;
}

inline __attribute__((always_inline)) U4 Splat(int32_t c) {
  const auto v = static_cast<uint64_t>(int64_t{c});
  return U4{v, v, v, v};
}

// The four chains in lanes. Vector arithmetic on U4 wraps modulo 2^64 like the
// sections' unsigned sums; shifts on I4 are arithmetic.
inline __attribute__((always_inline)) void RunLanes(DemodBank& bank,
                                                    const int32_t* const (&lpf)[kSectionLanes],
                                                    int32_t* const (&out)[kSectionLanes],
                                                    int count) {
  const Sections s = SectionsOf(bank);
  const int eqShift = s.eq[0]->shift();
  const int hpShift = s.hp[0]->shift();
  I4 x1, x2, y1, y2, w1, w2;
  for (int k = 0; k < kSectionLanes; ++k) {
    const aiir::State a = s.eq[k]->state();
    const biir::State b = s.hp[k]->state();
    x1[k] = a.x1;
    x2[k] = a.x2;
    y1[k] = a.y1;
    y2[k] = a.y2;
    w1[k] = b.w1;
    w2[k] = b.w2;
  }
  const U4 e0 = Splat(bank.qEq[0]), e1 = Splat(bank.qEq[1]), e2 = Splat(bank.qEq[2]),
           e3 = Splat(bank.qEq[3]), e4 = Splat(bank.qEq[4]);
  const U4 h0 = Splat(bank.qHpf[0]), h1 = Splat(bank.qHpf[1]), h2 = Splat(bank.qHpf[2]),
           h3 = Splat(bank.qHpf[3]), h4 = Splat(bank.qHpf[4]);
  // (low 32 bits << keep) placed in the top half of the lane.
  const U4 keep = {32 + kKeepShift[0], 32 + kKeepShift[1], 32 + kKeepShift[2], 32 + kKeepShift[3]};
  for (int n = 0; n < count; ++n) {
    const I4 x = {lpf[0][n] >> kWordShift, lpf[1][n] >> kWordShift, lpf[2][n] >> kWordShift,
                  lpf[3][n] >> kWordShift};
    // Equaliser: the input term is a 32-bit product, sign-extended.
    const U4 in = AsU(AsI(AsU(x) * e0 << 32) >> 32);
    const U4 sum = in + AsU(x1) * e1 + AsU(x2) * e2 + AsU(y1) * e3 + AsU(y2) * e4;
    const I4 y = AsI(sum) >> eqShift;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    // The kept 16 bits of the equaliser output, sign-extended.
    const I4 t = AsI(AsU(y) << keep) >> 48;
    // High-pass: the input term is t << shift in 32 bits, sign-extended.
    const U4 hin = AsU(AsI(AsU(t) << (32 + hpShift)) >> 32);
    const U4 node = hin + h0 * AsU(w1) + h1 * AsU(w2);
    const I4 w = AsI(node) >> hpShift;
    const U4 o = h2 * AsU(w) + h3 * AsU(w1) + h4 * AsU(w2);
    const I4 h = AsI(o) >> hpShift;
    w2 = w1;
    w1 = w;
    const U4 result = AsU(h) << kWordShift;
    for (int k = 0; k < kSectionLanes; ++k) out[k][n] = static_cast<int32_t>(result[k]);
  }
  for (int k = 0; k < kSectionLanes; ++k) {
    s.eq[k]->setState({x1[k], x2[k], y1[k], y2[k]});
    s.hp[k]->setState({w1[k], w2[k]});
  }
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX512 void RunLanesAvx512(DemodBank& bank,
                                           const int32_t* const (&lpf)[kSectionLanes],
                                           int32_t* const (&out)[kSectionLanes], int count) {
  RunLanes(bank, lpf, out, count);
}
#endif

[[maybe_unused]] bool SameShifts(DemodBank& bank) {
  const Sections s = SectionsOf(bank);
  for (int k = 1; k < kSectionLanes; ++k) {
    if (s.eq[k]->shift() != s.eq[0]->shift() || s.hp[k]->shift() != s.hp[0]->shift()) return false;
  }
  return true;
}

#if QUADRION_HAVE_SIMD_LEVELS
// The lanes share one shift per section kind; sections built with others take
// the split strategy. Without AVX-512 the 64-bit lane products are emulated and
// lose to the scalar multiplier, so the other levels always split.
void RunLanesOrSplitAvx512(DemodBank& bank, const int32_t* const (&lpf)[kSectionLanes],
                           int32_t* const (&out)[kSectionLanes], int count) {
  if (SameShifts(bank)) return RunLanesAvx512(bank, lpf, out, count);
  RunSplitAvx2(bank, lpf, out, count);
}
#endif

}  // namespace

RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level) {
#if QUADRION_HAVE_SIMD_LEVELS
  switch (level) {
    case SimdLevel::kAvx512:
      return RunLanesOrSplitAvx512;
    case SimdLevel::kAvx2:
      return RunSplitAvx2;
    default:
      break;
  }
#endif
  (void)level;
  return RunSplitBaseline;
}

}  // namespace quadrion
