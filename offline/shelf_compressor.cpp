// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/shelf_compressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/difference_model.h"

namespace quadrion::offline {

// Adds to each input sample a scaled, first-order high-passed copy of it, whose corner slides with
// an envelope of that copy. The samples of one signal must come in order through one object, as
// the filter and envelope states carry over.
ShelfCompressor::ShelfCompressor(double reference, double attackMs, double releaseMs, double rate)
    : reference_(reference),
      cornerTerm_(ShelfCornerTerm(rate)),
      sideGain_(ShelfSideGain()),
      attack_(EnvelopeWeight(attackMs, rate)),
      release_(EnvelopeWeight(releaseMs, rate)) {}

double ShelfCompressor::Process(double x) {
  // Uses the envelope left by the previous sample, so the corner never depends on the output being
  // computed.
  const double ratio = envelope_ / reference_;
  const double t = cornerTerm_ * (1.0 + kShelfSlide * ratio * ratio);
  const double b0 = 1.0 / (1.0 + t);
  const double p = 2.0 * b0 - 1.0;
  const double s = b0 * (x - x1_) + p * s1_;
  const double level = std::min(std::abs(s), kShelfMaxRatio * reference_);
  envelope_ += (level - envelope_) * (level > envelope_ ? attack_ : release_);
  x1_ = x;
  s1_ = s;
  return x + sideGain_ * s;
}

}  // namespace quadrion::offline
