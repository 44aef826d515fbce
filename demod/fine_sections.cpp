// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/fine_sections.h"

#include <cstring>

#include "demod/side_chain.h"

namespace quadrion {

namespace {

// Two paths per side, the difference path first: chain k is side k / 2's
// path k % 2.
constexpr int kPaths = 2;
constexpr int kKeep[kPaths] = {kFineDiffKeep, kFineSumKeep};

EqualiserStage& Eq(const FinePaths& p, int path) {
  return path == 0 ? p.side->eqDiff : p.side->eqSum;
}
HighPassStage& Hp(const FinePaths& p, int path) {
  return path == 0 ? p.side->hpfDiff : p.side->hpfSum;
}
int32_t* Out(const FinePaths& p, int path) {
  return path == 0 ? p.diffOut : p.sumOut;
}
inline __attribute__((always_inline)) int64_t Input(const FinePaths& p, int path, int n) {
  return path == 0 ? FineDiffInput(p.lpfDiff[n]) : FineSumInput(p.lpfSum[n], p.lpfSumLow[n]);
}

// Scalar, split: the terms that depend only on the inputs (the equalisers'
// feed-forward sums, the high-pass outputs from their nodes) are formed for a
// run of frames at once, where they vectorise, leaving two products a step in
// each recursion; all chains' recursions share one loop, so that they overlap.
// The sums cannot wrap (see kFineEqBits), so their order leaves the bits of
// the reference steps alone.
constexpr int kScalarRun = 256;

template <int Sides>
inline __attribute__((always_inline)) void RunScalar(const FinePaths* sides, int count) {
  constexpr int kChains = Sides * kPaths;
  constexpr int kUp = kFineEqBits - kFineBits;
  aiir::State eq[kChains];
  biir::State hp[kChains];
  const int32_t* qEq[kChains];
  const int32_t* qHp[kChains];
  for (int k = 0; k < kChains; ++k) {
    const FinePaths& p = sides[k / kPaths];
    eq[k] = Eq(p, k % kPaths).state();
    hp[k] = Hp(p, k % kPaths).state();
    qEq[k] = Eq(p, k % kPaths).table();
    qHp[k] = Hp(p, k % kPaths).table();
  }
  // Inputs (under 2^23) and nodes, each run after the two frames before it.
  int32_t x[kChains][kScalarRun + 2];
  int64_t ff[kChains][kScalarRun];
  int64_t w[kChains][kScalarRun + 2];
  for (int k = 0; k < kChains; ++k) {
    x[k][0] = static_cast<int32_t>(eq[k].x2);
    x[k][1] = static_cast<int32_t>(eq[k].x1);
    w[k][0] = hp[k].w2;
    w[k][1] = hp[k].w1;
  }
  for (int base = 0; base < count; base += kScalarRun) {
    const int m = count - base < kScalarRun ? count - base : kScalarRun;
    for (int k = 0; k < kChains; ++k) {
      const FinePaths& p = sides[k / kPaths];
      int32_t* xk = x[k];
      if (k % kPaths == 0) {
        for (int n = 0; n < m; ++n) {
          xk[n + 2] = static_cast<int32_t>(FineDiffInput(p.lpfDiff[base + n]));
        }
      } else {
        for (int n = 0; n < m; ++n) {
          xk[n + 2] = static_cast<int32_t>(FineSumInput(p.lpfSum[base + n], p.lpfSumLow[base + n]));
        }
      }
      const int64_t c0 = qEq[k][0], c1 = qEq[k][1], c2 = qEq[k][2];
      for (int n = 0; n < m; ++n) {
        ff[k][n] = (c0 * xk[n + 2] + c1 * xk[n + 1] + c2 * xk[n]) * (int64_t{1} << kUp);
      }
    }
    for (int n = 0; n < m; ++n) {
      for (int k = 0; k < kChains; ++k) {
        const int64_t y = (ff[k][n] + qEq[k][4] * eq[k].y2 + qEq[k][3] * eq[k].y1) >> kSectionShift;
        eq[k].y2 = eq[k].y1;
        eq[k].y1 = y;
        const int64_t t = ClampFine(y >> (kUp + kKeep[k % kPaths]));
        const int64_t node =
            (t * (int64_t{1} << kSectionShift) + qHp[k][1] * w[k][n] + qHp[k][0] * w[k][n + 1]) >>
            kSectionShift;
        w[k][n + 2] = node;
      }
    }
    for (int k = 0; k < kChains; ++k) {
      const int64_t c2 = qHp[k][2], c3 = qHp[k][3], c4 = qHp[k][4];
      const int64_t* wk = w[k];
      int32_t* o = Out(sides[k / kPaths], k % kPaths) + base;
      for (int n = 0; n < m; ++n) {
        const int64_t h = (c2 * wk[n + 2] + c3 * wk[n + 1] + c4 * wk[n]) >> kSectionShift;
        o[n] = static_cast<int32_t>(ClampFine(h) * (int64_t{1} << (kWordShift - kFineBits)));
      }
      // The last two frames become the history of the next run.
      x[k][0] = x[k][m];
      x[k][1] = x[k][m + 1];
      w[k][0] = w[k][m];
      w[k][1] = w[k][m + 1];
    }
  }
  for (int k = 0; k < kChains; ++k) {
    const FinePaths& p = sides[k / kPaths];
    Eq(p, k % kPaths).setState({x[k][1], x[k][0], eq[k].y1, eq[k].y2});
    Hp(p, k % kPaths).setState({w[k][1], w[k][0]});
  }
}

void RunScalarBaseline(const FinePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunScalar<2>(sides, count);
  RunScalar<1>(sides, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void RunScalarAvx2(const FinePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunScalar<2>(sides, count);
  RunScalar<1>(sides, count);
}
#endif

}  // namespace

#if QUADRION_HAVE_SIMD_LEVELS
// Lanes: the chains in the 64-bit lanes of one vector (left difference, left
// sum, then the right side's), one frame of all of them a step. The 64-bit
// lane products and arithmetic shifts are AVX-512's.
QUADRION_BEGIN_AVX512
namespace fine_avx512 {
namespace {

template <int L>
struct Lanes {
  typedef uint64_t U __attribute__((vector_size(8 * L)));
  typedef int64_t I __attribute__((vector_size(8 * L)));
};

// v held to [bottom, top], by masks (lanes of all ones where a comparison holds).
template <class I>
inline __attribute__((always_inline)) I Clamp(I v, I top, I bottom) {
  const I high = v > top;
  v = (v & ~high) | (top & high);
  const I low = v < bottom;
  return (v & ~low) | (bottom & low);
}

// An empty statement that the compiler must assume changes v, so that a
// partial sum is not regrouped. (Clang takes no vector register constraint
// here: there the order is left to it.)
template <class U>
inline __attribute__((always_inline)) void Settle([[maybe_unused]] U& v) {
#if !defined(__clang__)
  __asm__("" : "+v"(v));
#endif
}

template <int L>
void RunLanes(const FinePaths* sides, int count) {
  using U = typename Lanes<L>::U;
  using I = typename Lanes<L>::I;
  U e[5], h[5];
  U x1, x2, y1, y2, w1, w2;
  I keep, top, bottom;
  for (int k = 0; k < L; ++k) {
    const FinePaths& p = sides[k / kPaths];
    const EqualiserStage& eq = Eq(p, k % kPaths);
    const HighPassStage& hp = Hp(p, k % kPaths);
    for (int i = 0; i < 5; ++i) {
      e[i][k] = static_cast<uint64_t>(int64_t{eq.table()[i]});
      h[i][k] = static_cast<uint64_t>(int64_t{hp.table()[i]});
    }
    const aiir::State a = eq.state();
    const biir::State b = hp.state();
    x1[k] = static_cast<uint64_t>(a.x1);
    x2[k] = static_cast<uint64_t>(a.x2);
    y1[k] = static_cast<uint64_t>(a.y1);
    y2[k] = static_cast<uint64_t>(a.y2);
    w1[k] = static_cast<uint64_t>(b.w1);
    w2[k] = static_cast<uint64_t>(b.w2);
    keep[k] = kFineEqBits - kFineBits + kKeep[k % kPaths];
    top[k] = kFineTop;
    bottom[k] = kFineBottom;
  }
  // The inputs of a run interleaved (element n * L + k is chain k's at frame
  // n), and the outputs likewise until they are spread to their arrays.
  constexpr int kRun = 256;
  alignas(64) uint64_t in[kRun * L];
  alignas(64) int64_t out[kRun * L];
  for (int base = 0; base < count; base += kRun) {
    const int m = count - base < kRun ? count - base : kRun;
    for (int k = 0; k < L; ++k) {
      const FinePaths& p = sides[k / kPaths];
      for (int n = 0; n < m; ++n) {
        in[n * L + k] = static_cast<uint64_t>(Input(p, k % kPaths, base + n));
      }
    }
    for (int n = 0; n < m; ++n) {
      U x;
      std::memcpy(&x, in + n * L, sizeof x);
      // The terms known a step early first, so that each recursion's path
      // from one output to the next is one product, one sum and the shift.
      U early = ((x * e[0] + x1 * e[1] + x2 * e[2]) << (kFineEqBits - kFineBits)) + y2 * e[4];
      Settle(early);
      const I y = (I)(early + y1 * e[3]) >> kSectionShift;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = (U)y;
      const I t = Clamp<I>(y >> keep, top, bottom);
      U node = ((U)t << kSectionShift) + w2 * h[1];
      Settle(node);
      const I w = (I)(node + w1 * h[0]) >> kSectionShift;
      const I o = Clamp<I>((I)((U)w * h[2] + w1 * h[3] + w2 * h[4]) >> kSectionShift, top, bottom) *
                  (int64_t{1} << (kWordShift - kFineBits));
      w2 = w1;
      w1 = (U)w;
      std::memcpy(out + n * L, &o, sizeof o);
    }
    for (int k = 0; k < L; ++k) {
      int32_t* o = Out(sides[k / kPaths], k % kPaths) + base;
      for (int n = 0; n < m; ++n) o[n] = static_cast<int32_t>(out[n * L + k]);
    }
  }
  for (int k = 0; k < L; ++k) {
    const FinePaths& p = sides[k / kPaths];
    Eq(p, k % kPaths)
        .setState({static_cast<int64_t>(x1[k]), static_cast<int64_t>(x2[k]),
                   static_cast<int64_t>(y1[k]), static_cast<int64_t>(y2[k])});
    Hp(p, k % kPaths).setState({static_cast<int64_t>(w1[k]), static_cast<int64_t>(w2[k])});
  }
}

void RunLanesAvx512(const FinePaths* sides, int sideCount, int count) {
  if (sideCount == 2) return RunLanes<4>(sides, count);
  RunLanes<2>(sides, count);
}

}  // namespace
}  // namespace fine_avx512
QUADRION_END_LEVEL
#endif

FineSectionsFn FineSectionsAt(SimdLevel level) {
  static const PerLevel<FineSectionsFn> kTable = QUADRION_PER_LEVEL(
      RunScalarBaseline, RunScalarAvx2, fine_avx512::RunLanesAvx512, fine_avx512::RunLanesAvx512);
  return AtLevel(kTable, level);
}

}  // namespace quadrion
