// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pink noise (power falling 3 dB an octave) for music-like test signals.
//
// White Gaussian noise through first-order sections with a pole every two
// octaves from 20 Hz to 20 kHz and a zero an octave above each: each pole turns
// the slope down by 6 dB an octave and its zero turns it back, which averages to
// -3 dB an octave within about a dB. Flat below 20 Hz; above 20 kHz it falls at
// 6 dB an octave.
#include <array>
#include <random>

#include "dsp/float_biquad.h"

namespace quadrion::offline {

class PinkNoise {
 public:
  // rms: the output's RMS in the units the caller wants.
  explicit PinkNoise(double rms);
  double Next(std::mt19937_64& random);

 private:
  static constexpr int kSections = 6;
  std::array<FloatBiquad, kSections> sections_{};
  double scale_ = 0;
  std::normal_distribution<double> normal_;
};

}  // namespace quadrion::offline
