// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/recursive_sections.h"

#include <cstring>

#include "demod/chain_shifts.h"
#include "dsp/section_lanes.h"
#include "dsp/section_step.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

// Two chains per side: the difference path, then the sum path.
constexpr int kPaths = 2;
constexpr int kKeepShift[kPaths] = {kDiffKeepShift, kSumKeepShift};

EqualiserStage& Eq(const SidePaths& p, int path) {
  return path == 0 ? p.side->eqDiff : p.side->eqSum;
}
HighPassStage& Hp(const SidePaths& p, int path) {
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
// loop. Each chain has the coefficients of its own stages.
constexpr int kSplitRun = 256;

template <int Sides>
inline __attribute__((always_inline)) void RunSplit(const SidePaths* sides, int count) {
  using W = ScalarWord;
  constexpr int kChains = Sides * kPaths;
  EqualiserStage* eqs[kChains];
  HighPassStage* hps[kChains];
  SectionCoefs<W> eq[kChains], hp[kChains];
  const int32_t* in[kChains];
  int32_t* out[kChains];
  for (int k = 0; k < kChains; ++k) {
    eqs[k] = &Eq(sides[k / kPaths], k % kPaths);
    hps[k] = &Hp(sides[k / kPaths], k % kPaths);
    eq[k] = SectionCoefs<W>(eqs[k]->table());
    hp[k] = SectionCoefs<W>(hps[k]->table());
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
        f[n] = AiirFeedForward<W>(xk[n + 2], xk[n + 1], xk[n], eq[k]) << fraction[k];
      }
    }
    // Equaliser feedback, then the high-pass node fed with the kept 16 bits of
    // the equaliser's output.
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < kChains; ++k) {
        const W::U y = AiirOutput<W>(ff[k][n], y1[k], y2[k], eq[k], eqShift[k]);
        y2[k] = y1[k];
        y1[k] = y;
        const int32_t t =
            WrapShl(Low32(W::ToInt(y)), kKeepShift[k % kPaths] - fraction[k]) >> kWordShift;
        w[k][n + 2] = BiirNode<W>(W::FromInt(t), w[k][n + 1], w[k][n], hp[k], hpShift[k]);
      }
    }
    for (int k = 0; k < kChains; ++k) {
      const W::U* wk = w[k];
      int32_t* o = out[k] + base;
      const int sh = hpShift[k];
      for (int n = 0; n < m; ++n) {
        const W::U h = BiirOutput<W>(wk[n + 2], wk[n + 1], wk[n], hp[k], sh);
        o[n] = WrapShl(Low32(W::ToInt(h)), kWordShift);
      }
      eqs[k]->setState({static_cast<int32_t>(x[k][m + 1]), static_cast<int32_t>(x[k][m]),
                        W::ToInt(y1[k]), W::ToInt(y2[k])});
      hps[k]->setState({W::ToInt(wk[m + 1]), W::ToInt(wk[m])});
    }
  }
}

void RunSplitBaseline(const SidePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunSplit<2>(sides, count);
  RunSplit<1>(sides, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void RunSplitAvx2(const SidePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunSplit<2>(sides, count);
  RunSplit<1>(sides, count);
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
#endif

}  // namespace

#if QUADRION_HAVE_SIMD_LEVELS
// Vectors pass by value only between always-inline functions: no ABI is
// involved. (GCC warns where it instantiates them, at the end of the file.)
#pragma GCC diagnostic ignored "-Wpsabi"

// AVX2's word builds the 64-bit products and shifts from 32-bit ones
// (dsp/section_lanes.h), whose shifts are cheapest as immediates: its lanes
// take both sides at the chain's shift, the split strategy anything else.
QUADRION_BEGIN_AVX2
namespace section_avx2 {
namespace {
#include "demod/recursive_sections_lanes.inc"
}  // namespace

void RunLanesAvx2(const SidePaths* sides, int sideCount, int count) {
  if (sideCount != 2 || !LanesFit(sides, sideCount) ||
      sides[0].side->eqDiff.shift() != kSectionShift ||
      sides[0].side->hpfDiff.shift() != kSectionShift) {
    return RunSplitAvx2(sides, sideCount, count);
  }
  constexpr int s = kSectionShift;
  RunLanes<LaneWord, LaneWord>(sides, count, s, s);
}
}  // namespace section_avx2
QUADRION_END_LEVEL

// AVX-512's words have the 64-bit lane products and shifts.
QUADRION_BEGIN_AVX512
namespace section_avx512 {
namespace {
#include "demod/recursive_sections_lanes.inc"
}  // namespace

void RunLanesAvx512(const SidePaths* sides, int sideCount, int count) {
  if (!LanesFit(sides, sideCount)) return RunSplitAvx2(sides, sideCount, count);
  const int eqShift = sides[0].side->eqDiff.shift();
  const int hpShift = sides[0].side->hpfDiff.shift();
  if (sideCount == 2) return RunLanes<LaneWord<4>, LaneWord<8>>(sides, count, eqShift, hpShift);
  RunLanes<LaneWord<2>, LaneWord<8>>(sides, count, eqShift, hpShift);
}
}  // namespace section_avx512
QUADRION_END_LEVEL
#endif

RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level) {
  static const PerLevel<RecursiveSectionsFn> kTable =
      QUADRION_PER_LEVEL(RunSplitBaseline, section_avx2::RunLanesAvx2,
                         section_avx512::RunLanesAvx512, section_avx512::RunLanesAvx512);
  return AtLevel(kTable, level);
}

}  // namespace quadrion
