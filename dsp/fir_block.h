// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Block kernels of the 51-tap transversal filters, vectorised across time.
#include <cstdint>

#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int kFirBlockTaps = 51;
// The most outputs one kernel call may produce.
inline constexpr int kFirBlockMaxCount = 512;
// Pair words of a 16-bit table: w[0] = (c[0], 0), w[j] = (c[2j - 1], c[2j]),
// low half first.
inline constexpr int kFirCoefPairs = kFirBlockTaps / 2 + 1;
// Folded pair words of a symmetric 16-bit table: f[m] = (c[2m], c[2m + 1]).
inline constexpr int kFirFoldedPairs = kFirBlockTaps / 4 + 1;

// How many bits all the values of a block fit in, as far as the kernels care.
enum class FirFit : int { kWider = 0, kInt16 = 1, kInt15 = 2 };

// The pair words of a 51-tap table of 16-bit values, worked out once.
struct FirTableWords {
  uint32_t pairs[kFirCoefPairs];
  uint32_t folded[kFirFoldedPairs];  // zero unless the table is symmetric
};

// The block kernels of one vector level. In each, x holds the 50 previous
// inputs followed by the count new ones, and out[n] = sum over i < 51 of
// coef[i] * x[n + 50 - i], wrapping modulo 2^32, for n < count.
struct FirKernels {
  // For a symmetric table (coef[i] == coef[50 - i]): the taps are folded in
  // pairs, which is exact because 32-bit multiplication distributes over
  // wrapping addition.
  void (*symmetric51)(const int32_t* x, const int32_t* coef, int32_t* out, int count);
  // Writes the count + 49 pair words of x (pairs[k] holds x[k + 1] in its low
  // and x[k] in its high 16 bits) and tells how many bits all count + 50 values
  // of x fit in; count is at most kFirBlockMaxCount.
  FirFit (*pairWords)(const int32_t* x, int count, uint32_t* pairs);
  // The sum for a table of 16-bit values, from the pair words of 16-bit inputs:
  // adjacent taps are taken together by 16-bit multiply-add instructions, whose
  // 32-bit pair sums wrap exactly like the plain sum (the one case that
  // overflows, two products of -32768 * -32768, gives -2^31, which is 2^31
  // modulo 2^32).
  void (*int16x51)(const uint32_t* pairs, const FirTableWords& table, int32_t* out, int count);
  // The same for a symmetric table and inputs that fit 15 bits: the two inputs
  // of a coefficient are first added in 16 bits, which cannot overflow, so each
  // multiply-add takes four taps.
  void (*int15x51)(const int32_t* x, const uint32_t* pairs, const FirTableWords& table,
                   int32_t* out, int count);
};

// The kernels compiled for `level` (the baseline's where the build has no levels).
const FirKernels& FirKernelsAt(SimdLevel level);

// The pair words of a 51-tap table whose values fit 16 bits.
FirTableWords FirTableWordsOf(const int32_t* coef, bool symmetric);

// True when every one of the n values fits in a signed 16-bit integer.
bool FitsInt16(const int32_t* v, int n);

}  // namespace quadrion
