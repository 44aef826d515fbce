// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A synthetic groove signal for tests: a 30 kHz carrier frequency-modulated by a
// tone, plus a baseband tone, as 24-bit capture frames.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "demod/block_processor.h"

namespace quadrion::testing {

struct SideSignal {
  double carrier = 0.0;      // carrier amplitude, fraction of full scale
  double deviationHz = 0.0;  // peak frequency deviation
  double modulationHz = 1000.0;
  double audio = 0.0;  // baseband amplitude, fraction of full scale
  double audioHz = 440.0;
};

inline int32_t SideSample(const SideSignal& s, int64_t n) {
  const double t = static_cast<double>(n) / 96000.0;
  const double twoPi = 2 * std::numbers::pi;
  const double phase =
      twoPi * 30000.0 * t - s.deviationHz / s.modulationHz * std::cos(twoPi * s.modulationHz * t);
  const double v = s.carrier * std::cos(phase) + s.audio * std::sin(twoPi * s.audioHz * t);
  return static_cast<int32_t>(std::lrint(v * 8388607.0));
}

// `frames` capture frames starting at absolute frame `start`.
inline std::vector<uint8_t> MakeCapture(const SideSignal& left, const SideSignal& right,
                                        int32_t frames, int64_t start = 0) {
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kCaptureFrameBytes);
  for (int32_t n = 0; n < frames; ++n) {
    const int32_t v[2] = {SideSample(left, start + n), SideSample(right, start + n)};
    for (int ch = 0; ch < 2; ++ch) {
      const auto u = static_cast<uint32_t>(v[ch]);
      uint8_t* p = &bytes[static_cast<size_t>(n) * kCaptureFrameBytes + ch * 3];
      p[0] = static_cast<uint8_t>(u);
      p[1] = static_cast<uint8_t>(u >> 8);
      p[2] = static_cast<uint8_t>(u >> 16);
    }
  }
  return bytes;
}

}  // namespace quadrion::testing
