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

// The block kernels of one vector level. In each, x holds the 50 previous
// inputs followed by the count new ones, and out[n] = sum over i < 51 of
// coef[i] * x[n + 50 - i], wrapping modulo 2^32, for n < count.
struct FirKernels {
  // For a symmetric table (coef[i] == coef[50 - i]): the taps are folded in
  // pairs, which is exact because 32-bit multiplication distributes over
  // wrapping addition.
  void (*symmetric51)(const int32_t* x, const int32_t* coef, int32_t* out, int count);
  // Writes the count + 49 pair words of x (pairs[k] holds x[k + 1] in its low
  // and x[k] in its high 16 bits) and tells whether all count + 50 values of x
  // fit in 16 bits; count is at most kFirBlockMaxCount.
  bool (*pairWords)(const int32_t* x, int count, uint32_t* pairs);
  // The sum for a table of 16-bit values given as coefficient pair words, from
  // the pair words of 16-bit inputs: adjacent taps are taken together by 16-bit
  // multiply-add instructions, whose 32-bit pair sums wrap exactly like the
  // plain sum (the one case that overflows, two products of -32768 * -32768,
  // gives -2^31, which is 2^31 modulo 2^32).
  void (*int16x51)(const uint32_t* pairs, const uint32_t* coefPairs, int32_t* out, int count);
};

// The kernels compiled for `level` (the baseline's where the build has no levels).
const FirKernels& FirKernelsAt(SimdLevel level);

// The kFirCoefPairs pair words of a 51-tap table whose values fit 16 bits.
void FirCoefPairs(const int32_t* coef, uint32_t* coefPairs);

// True when every one of the n values fits in a signed 16-bit integer.
bool FitsInt16(const int32_t* v, int n);

}  // namespace quadrion
