// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/dropout_watch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion::offline {
namespace {
// Finds stretches where the carrier of either side fades, and blends front and rear together
// across them. Add mixes the capture down to the carrier's power and compares it with a slow
// running reference; runs that stay low long enough become spans, and Finish closes those still
// open at the end of the input. Conceal reads the spans and any open run through Gain, so the
// capture for a stretch has to go through Add before its playback is concealed.
constexpr double kRate = kSampleRate;
constexpr double kSettleSeconds = 0.5;  // the running level's time constant
}  // namespace

DropoutWatch::DropoutWatch() {
  // One table of 16 steps serves the whole stream only if 16 frames hold whole carrier cycles: 30
  // kHz at 96 kHz gives 5.
  for (int k = 0; k < 16; ++k) {
    const double phase = 2.0 * std::numbers::pi * kCarrierHz * k / kRate;
    cos_[k] = std::cos(phase);
    sin_[k] = std::sin(phase);
  }
  pole_ = std::exp(-2.0 * std::numbers::pi * kBandHz / kRate);
  smooth_ = 1.0 - std::exp(-1000.0 / (kSmoothMs * kRate));
  settle_ = 1.0 - std::exp(-1.0 / (kSettleSeconds * kRate));
}

void DropoutWatch::Add(const uint8_t* capture, int32_t frames) {
  // A ratio of powers, hence the division by 10: a 10 dB drop is a factor of 0.1.
  const double drop = std::pow(10.0, -kDropDb / 10.0);
  const auto minFrames = static_cast<int64_t>(kMinMs * kRate / 1000.0);
  for (int32_t i = 0; i < frames; ++i, ++n_) {
    // n_ and the filter states carry over between calls, so the block size does not change the
    // result.
    const int k = static_cast<int>(n_ & 15);
    for (int side = 0; side < 2; ++side) {
      Side& s = sides_[side];
      const double x =
          (ReadSample24(capture + 6 * static_cast<int64_t>(i) + 3 * side) >> 8) / 8388608.0;
      // Two one-pole low-passes in a row on each of the two products; the sum of their squares
      // does not depend on the carrier's phase.
      std::array<double, 4>& f = s.iq;
      f[0] += (1.0 - pole_) * (x * cos_[k] - f[0]);
      f[1] += (1.0 - pole_) * (x * sin_[k] - f[1]);
      f[2] += (1.0 - pole_) * (f[0] - f[2]);
      f[3] += (1.0 - pole_) * (f[1] - f[3]);
      s.level += smooth_ * (f[2] * f[2] + f[3] * f[3] - s.level);
      const bool low = s.level < drop * s.reference;
      if (low) {
        if (s.below < 0) s.below = n_;
      } else {
        if (s.below >= 0 && n_ - s.below >= minFrames) {
          // The filters react late, so the start is moved back, but not before frame 0.
          spans_.push_back({side, std::max<int64_t>(0, s.below - kDetectLagFrames), n_});
        }
        s.below = -1;
        // The running level follows the carrier only while it is there; it
        // starts at the first level seen.
        s.reference = s.reference == 0 ? s.level : s.reference + settle_ * (s.level - s.reference);
      }
    }
  }
}

void DropoutWatch::Finish() {
  const auto minFrames = static_cast<int64_t>(kMinMs * kRate / 1000.0);
  for (int side = 0; side < 2; ++side) {
    Side& s = sides_[side];
    if (s.below >= 0 && n_ - s.below >= minFrames) {
      spans_.push_back({side, std::max<int64_t>(0, s.below - kDetectLagFrames), n_});
    }
    s.below = -1;
  }
}

double DropoutWatch::Gain(int side, int64_t n) const {
  double g = 1.0;
  // The spans found, and one still open that is already long enough.
  const auto minFrames = static_cast<int64_t>(kMinMs * kRate / 1000.0);
  const Side& open = sides_[side];
  const bool isOpen = open.below >= 0 && n_ - open.below >= minFrames;
  for (size_t k = firstLive_; k < spans_.size() + (isOpen ? 1 : 0); ++k) {
    // An open run has no end yet; half the maximum leaves room to add the tail and fade without
    // overflow.
    const DropoutSpan d = k < spans_.size()
                              ? spans_[k]
                              : DropoutSpan{side, open.below - kDetectLagFrames, INT64_MAX / 2};
    if (d.side != side) continue;
    const int64_t off = d.start + kLeadFrames, on = d.end + kTailFrames;
    double here = 1.0;
    if (n >= off && n < on) {
      here = 0.0;
    } else if (n < off && n >= off - kFadeFrames) {
      here = static_cast<double>(off - n) / kFadeFrames;
    } else if (n >= on && n < on + kFadeFrames) {
      here = static_cast<double>(n - on + 1) / kFadeFrames;
    }
    // Where spans overlap, the deepest fade wins.
    g = std::min(g, here);
  }
  return g;
}

void DropoutWatch::Conceal(uint8_t* playback, int64_t first, int32_t frames) {
  // Spans are stored in order of their end, so the expired ones lead the list; first must not go
  // backwards between calls.
  while (firstLive_ < spans_.size() &&
         spans_[firstLive_].end + kTailFrames + kFadeFrames <= first) {
    ++firstLive_;
  }
  for (int32_t i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      const double g = Gain(side, first + i);
      if (g == 1.0) continue;
      uint8_t* f = playback + 12 * static_cast<int64_t>(i) + 3 * side;
      uint8_t* r = f + 6;
      const double front = ReadSample24(f) >> 8, rear = ReadSample24(r) >> 8;
      // Only the difference shrinks: front 1000 and rear 200 at gain 0.5 become 800 and 400, at 0
      // both 600. With a gain from 0 to 1 the results stay between the two inputs, so they cannot
      // overflow 24 bits.
      const double mean = 0.5 * (front + rear), half = 0.5 * (front - rear) * g;
      WriteSample24(
          static_cast<int32_t>(
              static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(mean + half))) << 8),
          f);
      WriteSample24(
          static_cast<int32_t>(
              static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(mean - half))) << 8),
          r);
    }
  }
}

}  // namespace quadrion::offline
