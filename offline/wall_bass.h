// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The two walls' bass compared: music's bass is in phase or independent
// between the walls, so bass in opposite phase means one wall is inverted
// (which swaps its front and rear). Fed the raw captured frames.
#include <array>
#include <cstdint>

namespace quadrion::offline {

class WallBass {
 public:
  static constexpr double kBassHz = 150.0;
  static constexpr double kAntiCorrelated = -0.5;
  static constexpr double kBassSeenDb = -100.0;

  WallBass();
  // `frames` captured frames (kCaptureFrameBytes each).
  void Add(const uint8_t* capture, int32_t frames);
  // Correlation of the walls below kBassHz, and its level (dBFS RMS, the louder wall).
  double correlation() const;
  double db() const;
  // Bass is there, and in opposite phase.
  bool Opposite() const { return db() > kBassSeenDb && correlation() < kAntiCorrelated; }

 private:
  // A second-order Butterworth low-pass per wall.
  double b0_ = 0, a1_ = 0, a2_ = 0;
  std::array<std::array<double, 4>, 2> lp_{};  // x1, x2, y1, y2
  double xy_ = 0, xx_ = 0, yy_ = 0;
  int64_t frames_ = 0;
};

}  // namespace quadrion::offline
