// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a block tells about the carrier itself, for setting up a cartridge: each
// side's carrier level and the spectrum of the pick-up signal from 15 to 45 kHz.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/real_fft.h"

namespace quadrion {

// The carrier's mean power at the I and Q outputs, (I >> 16)^2 + (Q >> 16)^2 a
// frame, as a level relative to a full-scale carrier on the input, in dB
// (-200 for none).
double CarrierDbfs(double meanPower);

inline constexpr double kCarrierViewLowHz = 15000.0;
inline constexpr double kCarrierViewHighHz = 45000.0;
inline constexpr int kCarrierViewBands = 120;  // 250 Hz each

// Per side (0 left, 1 right), the loudest component of each band, in dB relative
// to a full-scale sine.
struct CarrierSpectrumView {
  std::array<std::array<float, kCarrierViewBands>, 2> bandDb{};

  bool operator==(const CarrierSpectrumView&) const = default;
};

class CarrierSpectrum {
 public:
  static constexpr int kSize = 8192;  // the last frames of a half: 85 ms, 11.7 Hz a bin

  // Allocates everything it will need: Compute allocates nothing.
  CarrierSpectrum();

  // Set by the window while it shows the spectrum; the block processor reads it.
  std::atomic<bool> enabled{false};

  // The spectrum of the last kSize (or all) frames of a capture region of
  // 6-byte frames.
  void Compute(const uint8_t* capture, int32_t frames, CarrierSpectrumView& out);

 private:
  RealFft fft_;
  std::vector<double> window_;
  double windowSum_ = 0;
};

}  // namespace quadrion
