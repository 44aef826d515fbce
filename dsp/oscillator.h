// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>
#include <vector>

namespace quadrion {

// Greatest common divisor by remainders of truncating division; b is not 0.
int32_t Gcd(int32_t a, int32_t b);

// One exact period of a carrier of carrierHz sampled at sampleRate, Q15 (32768 = 1.0).
struct Oscillator {
  int32_t period = 0;
  std::vector<int32_t> cos;
  std::vector<int32_t> sin;
};

// Single-precision angle, single-precision cos and sin, truncated toward zero.
Oscillator BuildOscillator(int32_t sampleRate, int32_t carrierHz);

}  // namespace quadrion
