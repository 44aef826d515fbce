// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/recursive_sections.h"

#include <cstring>

#include "demod/chain_shifts.h"
#include "dsp/section_step.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

// Vectors pass by value only between always-inline functions: no ABI is
// involved. (GCC warns where it instantiates them, at the end of the file.)
#pragma GCC diagnostic ignored "-Wpsabi"
template <class T>
inline __attribute__((always_inline)) T Load(const uint64_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline __attribute__((always_inline)) void Store(uint64_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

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

#if QUADRION_HAVE_SIMD_LEVELS
// Lane strategy: the chains of the sides in the lanes of one vector (left
// difference, left sum, then the right side's). The work is split three ways
// over a run of frames, each part on arrays whose element n * L + k is chain
// k's at step n: the equalisers' feed-forward sums, eight lanes at a time;
// the two recursions, one step of all chains at a time, whose loop-carried
// paths are then one product, one sum and one shift each (the high-pass node
// waits on the equaliser's output of its own step, but not on its own past
// beyond that); and the high-pass outputs from their nodes, eight lanes at a
// time. The inputs are interleaved once a run and the outputs de-interleaved.
constexpr int kLaneRun = 256;

// Coefficients of a vector of Lanes lanes whose lane j carries chain j % L,
// from the table of each chain's stage.
template <class Word, int Lanes, int L>
inline __attribute__((always_inline)) SectionCoefs<Word> LaneCoefs(
    const int32_t* const (&tables)[L]) {
  SectionCoefs<Word> k;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < Lanes; ++j)
      k.c[i].full[j] = static_cast<uint64_t>(int64_t{tables[j % L][i]});
  }
  return k;
}

template <int L>
inline __attribute__((always_inline)) void RunLanes(const SidePaths* sides, int count) {
  using W = LaneWord<L>;  // one step of every chain
  using V = LaneWord<8>;  // eight consecutive elements of an interleaved array
  using U = typename W::U;
  using I = typename W::I;
  using VU = typename V::U;
  typedef int32_t V32 __attribute__((vector_size(32)));
  static_assert(8 % L == 0, "the lane pattern repeats within eight elements");
  const int32_t* eqTable[L];
  const int32_t* hpTable[L];
  for (int k = 0; k < L; ++k) {
    eqTable[k] = Eq(sides[k / kPaths], k % kPaths).table();
    hpTable[k] = Hp(sides[k / kPaths], k % kPaths).table();
  }
  const SectionCoefs<W> eq = LaneCoefs<W, L>(eqTable), hp = LaneCoefs<W, L>(hpTable);
  const SectionCoefs<V> eqV = LaneCoefs<V, 8>(eqTable), hpV = LaneCoefs<V, 8>(hpTable);
  const int eqShift = sides[0].side->eqDiff.shift();
  const int hpShift = sides[0].side->hpfDiff.shift();
  const int32_t* in[L];
  int32_t* out[L];
  // x and w: two steps before the run first.
  alignas(64) uint64_t x[(kLaneRun + 2) * L];
  alignas(64) uint64_t ff[kLaneRun * L];
  alignas(64) uint64_t w[(kLaneRun + 2) * L];
  alignas(64) int32_t o[kLaneRun * L];
  U y1, y2, w1, w2;
  U keep;       // (low 32 bits << keep) placed in the top half of the lane
  VU fraction;  // the equalisers' fraction bits, lane k % L
  int fractionOf[L];
  for (int k = 0; k < L; ++k) {
    const SidePaths& p = sides[k / kPaths];
    in[k] = In(p, k % kPaths);
    out[k] = Out(p, k % kPaths);
    const aiir::State a = Eq(p, k % kPaths).state();
    const biir::State b = Hp(p, k % kPaths).state();
    x[k] = W::FromInt(a.x2);
    x[L + k] = W::FromInt(a.x1);
    y1[k] = W::FromInt(a.y1);
    y2[k] = W::FromInt(a.y2);
    w[k] = W::FromInt(b.w2);
    w[L + k] = W::FromInt(b.w1);
    fractionOf[k] = Eq(p, k % kPaths).fraction();
    keep[k] = 32 + kKeepShift[k % kPaths] - fractionOf[k];
  }
  for (int j = 0; j < 8; ++j) fraction[j] = fractionOf[j % L];
  w1 = Load<U>(w + L);
  w2 = Load<U>(w);
  for (int base = 0; base < count; base += kLaneRun) {
    const int m = count - base < kLaneRun ? count - base : kLaneRun;
    const int elements = m * L;
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < L; ++k) x[(n + 2) * L + k] = W::FromInt(in[k][base + n] >> kWordShift);
    }
    int j = 0;
    for (; j + 8 <= elements; j += 8) {
      const VU f =
          AiirFeedForward<V>(Load<VU>(x + 2 * L + j), Load<VU>(x + L + j), Load<VU>(x + j), eqV);
      Store(ff + j, f << fraction);
    }
    for (; j < elements; j += L) {
      Store(ff + j,
            AiirFeedForward<W>(Load<U>(x + 2 * L + j), Load<U>(x + L + j), Load<U>(x + j), eq)
                << Load<U>(reinterpret_cast<const uint64_t*>(&fraction)));
    }
    for (int n = 0; n < m; ++n) {
      const U y = AiirOutput<W>(Load<U>(ff + n * L), y1, y2, eq, eqShift);
      y2 = y1;
      y1 = y;
      const U t = (U)((I)(y << keep) >> 48);
      const U node = BiirNode<W>(t, w1, w2, hp, hpShift);
      Store(w + (n + 2) * L, node);
      w2 = w1;
      w1 = node;
    }
    for (j = 0; j + 8 <= elements; j += 8) {
      const VU h = BiirOutput<V>(Load<VU>(w + 2 * L + j), Load<VU>(w + L + j), Load<VU>(w + j), hpV,
                                 hpShift);
      const V32 lanes = __builtin_convertvector(h << kWordShift, V32);
      std::memcpy(o + j, &lanes, sizeof lanes);
    }
    for (; j < elements; ++j) {
      using S = ScalarWord;
      const SectionCoefs<S> hpS(hpTable[j % L]);
      const S::U h = BiirOutput<S>(w[2 * L + j], w[L + j], w[j], hpS, hpShift);
      o[j] = WrapShl(Low32(S::ToInt(h)), kWordShift);
    }
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < L; ++k) out[k][base + n] = o[n * L + k];
    }
    // The last two frames become the history; a short chunk overlaps it.
    std::memmove(x, x + elements, 2 * L * sizeof(uint64_t));
    std::memmove(w, w + elements, 2 * L * sizeof(uint64_t));
  }
  for (int k = 0; k < L; ++k) {
    const SidePaths& p = sides[k / kPaths];
    Eq(p, k % kPaths)
        .setState({W::ToInt(x[L + k]), W::ToInt(x[k]), W::ToInt(y1[k]), W::ToInt(y2[k])});
    Hp(p, k % kPaths).setState({W::ToInt(w[L + k]), W::ToInt(w[k])});
  }
}
#endif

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

// The lanes need 64-bit arithmetic shifts of vectors, which only AVX-512 has.
QUADRION_TARGET_AVX512 void RunLanesAvx512(const SidePaths* sides, int sideCount, int count) {
  if (!LanesFit(sides, sideCount)) return RunSplitAvx2(sides, sideCount, count);
  if (sideCount == 2) return RunLanes<4>(sides, count);
  RunLanes<2>(sides, count);
}
#endif

}  // namespace

RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level) {
  static const PerLevel<RecursiveSectionsFn> kTable =
      QUADRION_PER_LEVEL(RunSplitBaseline, RunSplitAvx2, RunLanesAvx512, RunLanesAvx512);
  return AtLevel(kTable, level);
}

}  // namespace quadrion
