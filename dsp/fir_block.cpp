#include "dsp/fir_block.h"

#include <cstring>

#include "dsp/simd_level.h"

// Load() returns vectors wider than the baseline's registers; it is always
// inlined, so no call ever uses that return convention.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quadrion {

namespace {

constexpr int kHalf = kFirBlockTaps / 2;

// L consecutive outputs at a time, L matching the widest vector of the level.
template <int L>
struct LanesOf {
  typedef uint32_t type __attribute__((vector_size(L * sizeof(uint32_t))));
};
template <int L>
using Lanes = typename LanesOf<L>::type;
static_assert(sizeof(Lanes<16>) == 64 && sizeof(Lanes<4>) == 16);

template <int L>
inline __attribute__((always_inline)) Lanes<L> Load(const uint32_t* p) {
  Lanes<L> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int L>
inline __attribute__((always_inline)) void Kernel(const int32_t* x, const int32_t* coef,
                                                  int32_t* out, int count) {
  uint32_t c[kHalf + 1];
  for (int i = 0; i <= kHalf; ++i) c[i] = static_cast<uint32_t>(coef[i]);
  const auto* ux = reinterpret_cast<const uint32_t*>(x);
  int n = 0;
  for (; n + L <= count; n += L) {
    const uint32_t* p = ux + n;
    Lanes<L> acc = c[kHalf] * Load<L>(p + kHalf);
    for (int i = 0; i < kHalf; ++i) {
      acc += c[i] * (Load<L>(p + kFirBlockTaps - 1 - i) + Load<L>(p + i));
    }
    std::memcpy(out + n, &acc, sizeof acc);
  }
  for (; n < count; ++n) {
    uint32_t acc = c[kHalf] * ux[n + kHalf];
    for (int i = 0; i < kHalf; ++i) acc += c[i] * (ux[n + kFirBlockTaps - 1 - i] + ux[n + i]);
    out[n] = static_cast<int32_t>(acc);
  }
}

void KernelBaseline(const int32_t* x, const int32_t* coef, int32_t* out, int count) {
  Kernel<4>(x, coef, out, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void KernelAvx2(const int32_t* x, const int32_t* coef, int32_t* out,
                                     int count) {
  Kernel<8>(x, coef, out, count);
}

QUADRION_TARGET_AVX512 void KernelAvx512(const int32_t* x, const int32_t* coef, int32_t* out,
                                         int count) {
  Kernel<16>(x, coef, out, count);
}
#endif

}  // namespace

void FirBlockSymmetric51(const int32_t* x, const int32_t* coef, int32_t* out, int count) {
  switch (ActiveSimdLevel()) {
#if QUADRION_HAVE_SIMD_LEVELS
    case SimdLevel::kAvx512:
      return KernelAvx512(x, coef, out, count);
    case SimdLevel::kAvx2:
      return KernelAvx2(x, coef, out, count);
#endif
    default:
      return KernelBaseline(x, coef, out, count);
  }
}

}  // namespace quadrion
