// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/pink_noise.h"

#include <cmath>
#include <numbers>

#include "demod/stream_format.h"

namespace quadrion::offline {
namespace {
double Radius(double hz) {
  return std::exp(-2 * std::numbers::pi * hz / kSampleRate);
}
}  // namespace

PinkNoise::PinkNoise(double rms) {
  // Poles at 20 Hz, 80 Hz, ..., 20480 Hz; zeros at 40 Hz, 160 Hz, ..., 10240 Hz.
  for (int i = 0; i < kSections; ++i) {
    const double hz = 20.0 * std::pow(4.0, i);
    sections_[i] = FloatBiquad::FirstOrder(Radius(hz), i + 1 < kSections ? Radius(2 * hz) : 0.0);
  }
  // The gain for white noise of unit power, from the impulse response.
  std::array<FloatBiquad, kSections> probe = sections_;
  double power = 0;
  for (int n = 0; n < 400000; ++n) {
    double v = n == 0 ? 1.0 : 0.0;
    for (FloatBiquad& s : probe) v = s.Process(v);
    power += v * v;
  }
  scale_ = rms / std::sqrt(power);
}

double PinkNoise::Next(std::mt19937_64& random) {
  double v = normal_(random);
  for (FloatBiquad& s : sections_) v = s.Process(v);
  return scale_ * v;
}

}  // namespace quadrion::offline
