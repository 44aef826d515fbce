#pragma once
// Block kernels of the 51-tap transversal filters, vectorised across time.
#include <cstdint>

#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int kFirBlockTaps = 51;
// The most outputs one kernel call may produce.
inline constexpr int kFirBlockMaxCount = 512;

// The block kernels of one vector level.
struct FirKernels {
  // out[n] = sum over i < 51 of coef[i] * x[n + 50 - i], wrapping modulo 2^32, for
  // n < count. x holds the 50 previous inputs followed by the count new ones. The
  // table must be symmetric (coef[i] == coef[50 - i]): the taps are folded in
  // pairs, which is exact because 32-bit multiplication distributes over
  // wrapping addition.
  void (*symmetric51)(const int32_t* x, const int32_t* coef, int32_t* out, int count);
  // The same sum for any table, when every coefficient and every value of x
  // (count + 50 of them) fits in 16 bits; count is at most kFirBlockMaxCount:
  // adjacent taps are taken in pairs by 16-bit multiply-add instructions, whose
  // 32-bit pair sums wrap exactly like the plain sum (the one case that
  // overflows, two products of -32768 * -32768, gives -2^31, which is 2^31
  // modulo 2^32).
  void (*int16x51)(const int32_t* x, const int32_t* coef, int32_t* out, int count);
  // True when every one of the n values fits in a signed 16-bit integer.
  bool (*fitsInt16)(const int32_t* v, int n);
};

// The kernels compiled for `level` (the baseline's where the build has no levels).
const FirKernels& FirKernelsAt(SimdLevel level);

}  // namespace quadrion
