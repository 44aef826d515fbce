// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/oscillator.h"

#include <cmath>
#include <numbers>

namespace quadrion {

// Euclid's algorithm reduces the rate and carrier to lowest terms, which gives the shortest table
// of whole carrier cycles to fill with Q15 cosine and sine.
int32_t Gcd(int32_t a, int32_t b) {
  const int32_t r = a % b;
  return r == 0 ? b : Gcd(b, r);
}

Oscillator BuildOscillator(int32_t sampleRate, int32_t carrierHz) {
  Oscillator osc;
  // At 96000 and 30000 Hz the divisor is 6000: 16 entries span exactly 5 cycles, so repeating them
  // leaves no phase jump.
  osc.period = sampleRate / Gcd(sampleRate, carrierHz);
  osc.cos.resize(osc.period);
  osc.sin.resize(osc.period);
  for (int32_t i = 0; i < osc.period; ++i) {
    const double angle = static_cast<double>(i) * 2 * std::numbers::pi * carrierHz / sampleRate;
    const auto u = static_cast<float>(angle);
    const float c = std::cos(u);  // float overloads: single precision
    const float s = std::sin(u);
    // Entry 0 is 32768, one above the signed 16-bit range.
    osc.cos[i] = static_cast<int32_t>(c * 32768.0f);
    osc.sin[i] = static_cast<int32_t>(s * 32768.0f);
  }
  return osc;
}

}  // namespace quadrion
