// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/wall_bass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion::offline {

// Low-passes each wall's samples and gathers the products and squares of the two results, from
// which correlation and level are worked out on request. The constructor sets the coefficients by
// the bilinear transform, with the tangent placing the corner exactly at kBassHz. Filter state and
// sums carry over between calls of Add, so blocks must come in order and one object serves one
// input.
WallBass::WallBass() {
  const double w = std::tan(std::numbers::pi * kBassHz / kSampleRate);
  const double k = 1.0 / (1.0 + std::numbers::sqrt2 * w + w * w);
  b0_ = w * w * k;
  a1_ = 2.0 * (w * w - 1.0) * k;
  a2_ = (1.0 - std::numbers::sqrt2 * w + w * w) * k;
}

void WallBass::Add(const uint8_t* capture, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    std::array<double, 2> bass{};
    for (int side = 0; side < 2; ++side) {
      const double x =
          (ReadSample24(capture + static_cast<size_t>(2 * i + side) * 3) >> 8) / 8388608.0;
      std::array<double, 4>& s = lp_[side];
      const double y = b0_ * (x + 2 * s[0] + s[1]) - a1_ * s[2] - a2_ * s[3];
      // The newest input and output move in front of the previous ones.
      s = {x, s[0], y, s[2]};
      bass[side] = y;
    }
    xy_ += bass[0] * bass[1];
    xx_ += bass[0] * bass[0];
    yy_ += bass[1] * bass[1];
  }
  frames_ += frames;
}

double WallBass::correlation() const {
  // A wall without bass gives 0, which does not count as opposite phase.
  return xx_ > 0 && yy_ > 0 ? xy_ / std::sqrt(xx_ * yy_) : 0.0;
}

double WallBass::db() const {
  if (frames_ == 0) return -200;
  // A full-scale sine has a mean square of 0.5; doubled, it reads 0 dB.
  return 10.0 * std::log10(std::max(xx_, yy_) / static_cast<double>(frames_) * 2 + 1e-30);
}

}  // namespace quadrion::offline
