// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sum and difference paths with fraction bits (ChainOptions::fineWords):
// from the low-passes' outputs to the words the paths' tails take, each path
// carries kFineBits below the 16-bit unit where the chain's own hands on whole
// units, and saturates where it would wrap. The sum path's input keeps the low
// byte of a 24-bit sample, which its own 16-bit step drops: a second low-pass
// takes that byte, and the two low-pass outputs are joined in 64 bits. The
// words keep the chain's scale: a difference word is a 16-bit value << 16 as
// before, with kFineBits more below it.
//
// The per-frame steps here are the plain reference; FineSectionsAt gives the
// chunk kernels of each vector level, which give the same bits.
#include <cstdint>

#include "demod/chain_shifts.h"
#include "demod/chain_stages.h"
#include "dsp/aiir.h"
#include "dsp/biir.h"
#include "dsp/simd_level.h"

namespace quadrion {

struct SideChain;

// Fraction bits below the 16-bit unit: with 8 the difference word's step is
// one unit of the 24-bit output.
inline constexpr int kFineBits = 8;
// The bits of the input word below the 16-bit unit that the sum path's second
// low-pass takes: the low byte of a 24-bit sample.
inline constexpr int kFineInputBits = 8;
// A fine value's range: a signed 16-bit unit with kFineBits below it.
inline constexpr int64_t kFineTop = (int64_t{1} << (15 + kFineBits)) - 1;
inline constexpr int64_t kFineBottom = -(int64_t{1} << (15 + kFineBits));
// The shift that takes each path's equaliser output to the bits its high-pass
// takes (the difference path scales it by 1/4, as the chain's own does).
inline constexpr int kFineDiffKeep = kWordShift - kDiffKeepShift;
inline constexpr int kFineSumKeep = kWordShift - kSumKeepShift;

inline int64_t ClampFine(int64_t v) {
  return v > kFineTop ? kFineTop : v < kFineBottom ? kFineBottom : v;
}

// The equaliser's input from the difference low-pass (scaled by 65536).
inline int64_t FineDiffInput(int32_t lpfDiff) {
  return int64_t{lpfDiff} >> (kWordShift - kFineBits);
}
// The sum path's input from its two low-passes: of the sample's top 16 bits
// (scaled by 65536) and of its low byte.
inline int64_t FineSumInput(int32_t lpfSum, int32_t lpfSumLow) {
  return (int64_t{lpfSum} * (int64_t{1} << kFineInputBits) + lpfSumLow) >>
         (kWordShift + kFineInputBits - kFineBits);
}

// The low byte of a pre-gained input word, which the sum path's second
// low-pass takes (the top 16 bits are inSample).
inline int32_t FineLowByte(int32_t preGained) {
  return (preGained >> (kWordShift - kFineInputBits)) & ((1 << kFineInputBits) - 1);
}

// The fraction bits an equaliser's recursion keeps. Its feedback sums to 28
// units in 65536 at zero frequency, so a floored recursion holds any output
// under 2340 of its units still, and on a carrier's residue wanders within
// that: a noise near its pole (50 Hz) that the high-pass passes, with 8 bits
// -95 dBFS on every output; with 20 the wander stays below a unit of the
// 24-bit output.
// Nothing wraps on the way: the inputs stay under 2^23, an equaliser's
// output under 2^42 (its gain of 84 at zero frequency), a high-pass node under
// 2^39 (65536 times its input at zero frequency); times a coefficient (under
// 2^17) each stays well inside 64 bits.
inline constexpr int kFineEqBits = 20;

// One step of an equaliser (an aiir over its Q16 table c) on fine values, its
// output with kFineEqBits: every product 64-bit, the sums wrapping modulo
// 2^64, the feed-forward sum scaled up to the recursion's bits.
inline int64_t FineEqualiserStep(aiir::State& s, const int32_t* c, int64_t x) {
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  const uint64_t ff = (u(x) * u(c[0]) + u(s.x1) * u(c[1]) + u(s.x2) * u(c[2]))
                      << (kFineEqBits - kFineBits);
  const int64_t y =
      static_cast<int64_t>(ff + u(s.y1) * u(c[3]) + u(s.y2) * u(c[4])) >> kSectionShift;
  s = {x, s.x1, y, s.y1};
  return y;
}

// One step of a high-pass (a biir over its Q16 table c) on fine values: the
// input's shift in 64 bits, where the chain's own wraps past 16 bits.
inline int64_t FineHighPassStep(biir::State& s, const int32_t* c, int64_t x) {
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  const int64_t w =
      static_cast<int64_t>((u(x) << kSectionShift) + u(c[0]) * u(s.w1) + u(c[1]) * u(s.w2)) >>
      kSectionShift;
  const int64_t y =
      static_cast<int64_t>(u(c[2]) * u(w) + u(c[3]) * u(s.w1) + u(c[4]) * u(s.w2)) >> kSectionShift;
  s = {w, s.w1};
  return y;
}

// A path's equaliser and high-pass over one frame: its input (FineDiffInput,
// FineSumInput) to the word its tail takes, the high-pass output held to the
// fine range and placed as the chain's own places its 16 bits.
inline int32_t FinePathStep(aiir::State& eq, const int32_t* qEq, biir::State& hp,
                            const int32_t* qHpf, int keep, int64_t x) {
  const int64_t t = ClampFine(FineEqualiserStep(eq, qEq, x) >> (kFineEqBits - kFineBits + keep));
  return static_cast<int32_t>(ClampFine(FineHighPassStep(hp, qHpf, t)) *
                              (int64_t{1} << (kWordShift - kFineBits)));
}

// The matrix on fine words: sep x the delayed sum word, scaled as the sum term
// is, plus or minus the difference word, in 64 bits.
inline int64_t FineScaledSum(int32_t sep, int32_t delayedSum) {
  return (int64_t{sep} * delayedSum) >> kSumTermShift;
}

// One side's paths over a chunk: the low-pass outputs in, the words the tails
// take out (as SidePaths, demod/recursive_sections.h, with the sum path's
// second low-pass). No output array may be an input array.
struct FinePaths {
  SideChain* side;
  const int32_t* lpfDiff;
  const int32_t* lpfSum;
  const int32_t* lpfSumLow;
  int32_t* diffOut;
  int32_t* sumOut;
};

// Runs the paths of sides[0 .. sideCount - 1] (sideCount 1 or 2).
using FineSectionsFn = void (*)(const FinePaths* sides, int sideCount, int count);
FineSectionsFn FineSectionsAt(SimdLevel level);

}  // namespace quadrion
