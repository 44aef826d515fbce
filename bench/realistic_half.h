// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The half the block-processor benchmarks run: both sides carry a 30 kHz
// carrier frequency-modulated by a tone, plus baseband audio, so the gate opens
// and the phase is measured on every sample; and the control positions they
// run it with.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "demod/block_processor.h"
#include "demod/sample24.h"

namespace quadrion::bench {

// One side: carrier amplitude, deviation and modulation frequency, audio
// amplitude and frequency, as fractions of full scale and in Hz.
inline int32_t RealisticSide(int64_t n, double carrier, double devHz, double modHz, double audio,
                             double audioHz) {
  const double t = static_cast<double>(n) / kSampleRate;
  const double twoPi = 2 * std::numbers::pi;
  const double phase = twoPi * kCarrierHz * t - devHz / modHz * std::cos(twoPi * modHz * t);
  const double v = carrier * std::cos(phase) + audio * std::sin(twoPi * audioHz * t);
  return static_cast<int32_t>(std::lrint(v * 8388607.0));
}

// The half of capture frames that starts at frame `start`.
inline std::vector<uint8_t> RealisticCapture(int64_t start) {
  std::vector<uint8_t> bytes(kHalfFrames * kCaptureFrameBytes);
  for (int32_t n = 0; n < kHalfFrames; ++n) {
    const int32_t v[2] = {RealisticSide(start + n, 0.05, 8000, 1000, 0.2, 440),
                          RealisticSide(start + n, 0.04, 6000, 700, 0.15, 300)};
    for (int ch = 0; ch < 2; ++ch) {
      WriteSample24(v[ch] * 256, &bytes[n * kCaptureFrameBytes + ch * 3]);
    }
  }
  return bytes;
}

inline void SetRealisticPositions(ControlPositions& positions) {
  positions.threshold = 10;
  positions.preGain = 2;
  positions.sepL = 30;
  positions.sepR = 40;
}

}  // namespace quadrion::bench
