#pragma once
#include <cstdint>
#include <vector>

namespace quadrion {

inline constexpr int32_t kSampleRate = 96000;
inline constexpr int32_t kCarrierHz = 30000;

// Greatest common divisor by remainders of truncating division; b is not 0.
int32_t Gcd(int32_t a, int32_t b);

// One exact period of the sampled 30 kHz carrier, Q15 (32768 = 1.0).
struct Oscillator {
  int32_t period = 0;
  std::vector<int32_t> cos;
  std::vector<int32_t> sin;
};

// Single-precision angle, single-precision cos and sin, truncated toward zero.
Oscillator BuildOscillator();

}  // namespace quadrion
