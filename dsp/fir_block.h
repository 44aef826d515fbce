#pragma once
// Block kernels of the 51-tap transversal filters, vectorised across time.
#include <cstdint>

namespace quadrion {

inline constexpr int kFirBlockTaps = 51;

// out[n] = sum over i < 51 of coef[i] * x[n + 50 - i], wrapping modulo 2^32, for
// n < count. x holds the 50 previous inputs followed by the count new ones. The
// table must be symmetric (coef[i] == coef[50 - i]): the taps are folded in pairs,
// which is exact because 32-bit multiplication distributes over wrapping addition.
void FirBlockSymmetric51(const int32_t* x, const int32_t* coef, int32_t* out, int count);

}  // namespace quadrion
