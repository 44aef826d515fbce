#include "demod/recursive_sections.h"

#include "demod/chain_shifts.h"
#include "dsp/section_step.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

// Two chains per side: the difference path, then the sum path.
constexpr int kPaths = 2;
constexpr int kKeepShift[kPaths] = {kDiffKeepShift, kSumKeepShift};

aiir& Eq(const SidePaths& p, int path) {
  return path == 0 ? p.side->eqDiff : p.side->eqSum;
}
biir& Hp(const SidePaths& p, int path) {
  return path == 0 ? p.side->hpfDiff : p.side->hpfSum;
}
const int32_t* In(const SidePaths& p, int path) {
  return path == 0 ? p.lpfDiff : p.lpfSum;
}
int32_t* Out(const SidePaths& p, int path) {
  return path == 0 ? p.diffOut : p.sumOut;
}

// Split strategy, for scalar multipliers: the terms that depend only on the
// inputs (the equaliser's feed-forward sums, the high-pass outputs from their
// nodes) are computed for a run of frames at once, leaving two products per
// step in each feedback recursion; all the recursions of the sides share one
// loop.
constexpr int kSplitRun = 256;

template <int Sides>
inline __attribute__((always_inline)) void RunSplit(const DemodTables& tables,
                                                    const SidePaths* sides, int count) {
  using W = ScalarWord;
  constexpr int kChains = Sides * kPaths;
  const SectionCoefs<W> eq(tables.qEq.data()), hp(tables.qHpf.data());
  aiir* eqs[kChains];
  biir* hps[kChains];
  const int32_t* in[kChains];
  int32_t* out[kChains];
  for (int k = 0; k < kChains; ++k) {
    eqs[k] = &Eq(sides[k / kPaths], k % kPaths);
    hps[k] = &Hp(sides[k / kPaths], k % kPaths);
    in[k] = In(sides[k / kPaths], k % kPaths);
    out[k] = Out(sides[k / kPaths], k % kPaths);
  }
  for (int base = 0; base < count; base += kSplitRun) {
    const int m = count - base < kSplitRun ? count - base : kSplitRun;
    // x[k][2 + n]: equaliser inputs after the two before the run, as words.
    W::U x[kChains][kSplitRun + 2];
    W::U ff[kChains][kSplitRun];
    W::U y1[kChains], y2[kChains];
    // High-pass nodes: w[k][2 + n], after the two before the run.
    W::U w[kChains][kSplitRun + 2];
    int eqShift[kChains], hpShift[kChains], fraction[kChains];
    for (int k = 0; k < kChains; ++k) {
      const aiir::State a = eqs[k]->state();
      const biir::State b = hps[k]->state();
      x[k][0] = W::FromInt(a.x2);
      x[k][1] = W::FromInt(a.x1);
      y1[k] = W::FromInt(a.y1);
      y2[k] = W::FromInt(a.y2);
      w[k][0] = W::FromInt(b.w2);
      w[k][1] = W::FromInt(b.w1);
      eqShift[k] = eqs[k]->shift();
      fraction[k] = eqs[k]->fraction();
      hpShift[k] = hps[k]->shift();
      W::U* xk = x[k];
      const int32_t* src = in[k] + base;
      for (int n = 0; n < m; ++n) xk[n + 2] = W::FromInt(src[n] >> kWordShift);
      W::U* f = ff[k];
      for (int n = 0; n < m; ++n) {
        f[n] = AiirFeedForward<W>(xk[n + 2], xk[n + 1], xk[n], eq) << fraction[k];
      }
    }
    // Equaliser feedback, then the high-pass node fed with the kept 16 bits of
    // the equaliser's output.
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < kChains; ++k) {
        const W::U y = AiirOutput<W>(ff[k][n], y1[k], y2[k], eq, eqShift[k]);
        y2[k] = y1[k];
        y1[k] = y;
        const int32_t t =
            WrapShl(Low32(W::ToInt(y)), kKeepShift[k % kPaths] - fraction[k]) >> kWordShift;
        w[k][n + 2] = BiirNode<W>(W::FromInt(t), w[k][n + 1], w[k][n], hp, hpShift[k]);
      }
    }
    for (int k = 0; k < kChains; ++k) {
      const W::U* wk = w[k];
      int32_t* o = out[k] + base;
      const int sh = hpShift[k];
      for (int n = 0; n < m; ++n) {
        const W::U h = BiirOutput<W>(wk[n + 2], wk[n + 1], wk[n], hp, sh);
        o[n] = WrapShl(Low32(W::ToInt(h)), kWordShift);
      }
      eqs[k]->setState({static_cast<int32_t>(x[k][m + 1]), static_cast<int32_t>(x[k][m]),
                        W::ToInt(y1[k]), W::ToInt(y2[k])});
      hps[k]->setState({W::ToInt(wk[m + 1]), W::ToInt(wk[m])});
    }
  }
}

#if QUADRION_HAVE_SIMD_LEVELS
// Lane strategy: the chains of the sides in the lanes of one vector (left
// difference, left sum, then the right side's), every term of a step at once.
// Only the feedback products are on the path from one step to the next, so a
// step costs the latency of one product, a sum and a shift.
template <int Sides>
inline __attribute__((always_inline)) void RunLanes(const DemodTables& tables,
                                                    const SidePaths* sides, int count) {
  constexpr int kLanes = Sides * kPaths;
  using W = LaneWord<kLanes>;
  using U = typename W::U;
  using I = typename W::I;
  const SectionCoefs<W> eq(tables.qEq.data()), hp(tables.qHpf.data());
  const int eqShift = sides[0].side->eqDiff.shift();
  const int hpShift = sides[0].side->hpfDiff.shift();
  const int32_t* in[kLanes];
  int32_t* out[kLanes];
  U x1, x2, y1, y2, w1, w2;
  // (low 32 bits << keep) placed in the top half of the lane.
  U keep;
  U fraction;  // the equalisers' fraction bits
  for (int k = 0; k < kLanes; ++k) {
    const SidePaths& p = sides[k / kPaths];
    in[k] = In(p, k % kPaths);
    out[k] = Out(p, k % kPaths);
    const aiir::State a = Eq(p, k % kPaths).state();
    const biir::State b = Hp(p, k % kPaths).state();
    x1[k] = W::FromInt(a.x1);
    x2[k] = W::FromInt(a.x2);
    y1[k] = W::FromInt(a.y1);
    y2[k] = W::FromInt(a.y2);
    w1[k] = W::FromInt(b.w1);
    w2[k] = W::FromInt(b.w2);
    fraction[k] = Eq(p, k % kPaths).fraction();
    keep[k] = 32 + kKeepShift[k % kPaths] - fraction[k];
  }
  for (int n = 0; n < count; ++n) {
    U x;
    for (int k = 0; k < kLanes; ++k) x[k] = W::FromInt(in[k][n] >> kWordShift);
    const U y = AiirOutput<W>(AiirFeedForward<W>(x, x1, x2, eq) << fraction, y1, y2, eq, eqShift);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    const U t = (U)((I)(y << keep) >> 48);
    const U w = BiirNode<W>(t, w1, w2, hp, hpShift);
    const U h = BiirOutput<W>(w, w1, w2, hp, hpShift);
    w2 = w1;
    w1 = w;
    for (int k = 0; k < kLanes; ++k) {
      out[k][n] = static_cast<int32_t>(static_cast<uint32_t>(h[k]) << kWordShift);
    }
  }
  for (int k = 0; k < kLanes; ++k) {
    const SidePaths& p = sides[k / kPaths];
    Eq(p, k % kPaths)
        .setState({W::ToInt(x1[k]), W::ToInt(x2[k]), W::ToInt(y1[k]), W::ToInt(y2[k])});
    Hp(p, k % kPaths).setState({W::ToInt(w1[k]), W::ToInt(w2[k])});
  }
}
#endif

void RunSplitBaseline(const DemodTables& tables, const SidePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunSplit<2>(tables, sides, count);
  RunSplit<1>(tables, sides, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void RunSplitAvx2(const DemodTables& tables, const SidePaths* sides,
                                       int sideCount, int count) {
  if (sideCount == 2) return RunSplit<2>(tables, sides, count);
  RunSplit<1>(tables, sides, count);
}

// The lanes share one shift per section kind; sections built with others take
// the split strategy.
bool LanesFit(const SidePaths* sides, int sideCount) {
  const int eqShift = sides[0].side->eqDiff.shift();
  const int hpShift = sides[0].side->hpfDiff.shift();
  for (int s = 0; s < sideCount; ++s) {
    for (int p = 0; p < kPaths; ++p) {
      if (Eq(sides[s], p).shift() != eqShift || Hp(sides[s], p).shift() != hpShift) return false;
    }
  }
  return true;
}

// The lanes need 64-bit arithmetic shifts of vectors, which only AVX-512 has.
QUADRION_TARGET_AVX512 void RunLanesAvx512(const DemodTables& tables, const SidePaths* sides,
                                           int sideCount, int count) {
  if (!LanesFit(sides, sideCount)) return RunSplitAvx2(tables, sides, sideCount, count);
  if (sideCount == 2) return RunLanes<2>(tables, sides, count);
  RunLanes<1>(tables, sides, count);
}
#endif

}  // namespace

RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level) {
#if QUADRION_HAVE_SIMD_LEVELS
  switch (level) {
    case SimdLevel::kAvx512:
      return RunLanesAvx512;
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
