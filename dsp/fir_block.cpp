#include "dsp/fir_block.h"

namespace quadrion {

namespace {

constexpr int kLanes = 16;  // outputs computed together; one 512-bit vector of 32-bit lanes
constexpr int kHalf = kFirBlockTaps / 2;

}  // namespace

// Cloned for AVX2 and AVX-512 and picked at load time by the CPU it runs on, so
// the build needs no -march flag.
__attribute__((target_clones("default", "avx2", "arch=x86-64-v4"))) void FirBlockSymmetric51(
    const int32_t* x, const int32_t* coef, int32_t* out, int count) {
  uint32_t c[kHalf + 1];
  for (int i = 0; i <= kHalf; ++i) c[i] = static_cast<uint32_t>(coef[i]);
  const auto* ux = reinterpret_cast<const uint32_t*>(x);
  int n = 0;
  for (; n + kLanes <= count; n += kLanes) {
    uint32_t acc[kLanes];
    for (int l = 0; l < kLanes; ++l) acc[l] = c[kHalf] * ux[n + l + kHalf];
    for (int i = 0; i < kHalf; ++i) {
      for (int l = 0; l < kLanes; ++l) {
        acc[l] += c[i] * (ux[n + l + kFirBlockTaps - 1 - i] + ux[n + l + i]);
      }
    }
    for (int l = 0; l < kLanes; ++l) out[n + l] = static_cast<int32_t>(acc[l]);
  }
  for (; n < count; ++n) {
    uint32_t acc = c[kHalf] * ux[n + kHalf];
    for (int i = 0; i < kHalf; ++i) acc += c[i] * (ux[n + kFirBlockTaps - 1 - i] + ux[n + i]);
    out[n] = static_cast<int32_t>(acc);
  }
}

}  // namespace quadrion
