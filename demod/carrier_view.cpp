// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/carrier_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/block_processor.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion {

double CarrierDbfs(double meanPower) {
  // A carrier of amplitude A (16-bit units) gives I and Q of A/4 after the
  // mixer's two halvings (Q15 oscillator, >> 16) and the low-pass.
  const double amplitude = 4 * std::sqrt(std::max(0.0, meanPower));
  return amplitude > 0 ? 20 * std::log10(amplitude / 32768.0) : -200.0;
}

CarrierSpectrum::CarrierSpectrum() : fft_(kSize), window_(kSize) {
  for (int n = 0; n < kSize; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSize);
    windowSum_ += window_[n];
  }
}

void CarrierSpectrum::Compute(const uint8_t* capture, int32_t frames, CarrierSpectrumView& out) {
  const int32_t first = std::max(0, frames - kSize);
  const double binHz = static_cast<double>(kSampleRate) / kSize;
  const double bandHz = (kCarrierViewHighHz - kCarrierViewLowHz) / kCarrierViewBands;
  for (int side = 0; side < 2; ++side) {
    double* in = fft_.input();
    for (int n = 0; n < kSize; ++n) {
      const int32_t f = first + n;
      in[n] =
          f < frames
              ? window_[n] *
                    ReadSample24(capture + static_cast<int64_t>(f) * kCaptureFrameBytes + side * 3)
              : 0.0;
    }
    fft_.Run();
    out.bandDb[side].fill(-200.0f);
    for (int band = 0; band < kCarrierViewBands; ++band) {
      const double low = kCarrierViewLowHz + band * bandHz;
      double loudest = 0;
      for (int k = static_cast<int>(std::ceil(low / binHz)); k * binHz < low + bandHz; ++k) {
        loudest = std::max(loudest, std::abs(fft_.output()[k]));
      }
      // A sine of peak 2^31 (full scale in the word) gives a bin of 2^31 * sum(w) / 2.
      const double amplitude = 2 * loudest / windowSum_ / 2147483648.0;
      out.bandDb[side][band] =
          amplitude > 0 ? static_cast<float>(20 * std::log10(amplitude)) : -200.0f;
    }
  }
}

}  // namespace quadrion
