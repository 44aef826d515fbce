// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/carrier_faults.h"

#include <algorithm>
#include <cmath>

namespace quadrion::offline {
namespace {
// The running level follows a block it trusts within about 30 ms, and the
// first 0.1 s within a few blocks; a faulty block moves it within about 0.5 s,
// so that a lasting change of the carrier's level is taken in the end.
constexpr double kFollow = 1.0 / 64, kFollowAtStart = 1.0 / 4, kFollowFaulty = 1.0 / 1024;
constexpr int64_t kStartBlocks = 200;
constexpr double kFloor = 1.0;  // mean square, 24-bit units: no carrier band at all
}  // namespace

CarrierFaults::CarrierFaults() = default;

void CarrierFaults::Band::Take(double y) {
  sumSquares += y * y;
  peak = std::max(peak, std::abs(y));
}

double CarrierFaults::Band::Level() const {
  return std::exp(logLevel);
}

void CarrierFaults::Band::Follow(double share) {
  const double logMs = std::log(sumSquares / kBlock + kFloor);
  logLevel = share >= 1 ? logMs : logLevel + share * (logMs - logLevel);
  sumSquares = 0;
  peak = 0;
}

void CarrierFaults::Add(const int32_t* words, int32_t frames) {
  for (int side = 0; side < 2; ++side) AddSide(side, words + side, frames, 2);
}

void CarrierFaults::AddSide(int side, const int32_t* words, int32_t frames, int stride) {
  Side& s = sides_[side];
  s.usable.assign(static_cast<size_t>(std::max(frames, 0)), 1);
  constexpr int kRun = 512;  // frames filtered at a time
  double x[kRun], carrier[kRun], above[kRun];
  for (int32_t from = 0; from < frames; from += kRun) {
    const int run = std::min<int32_t>(kRun, frames - from);
    for (int r = 0; r < run; ++r) {
      x[r] = static_cast<double>(words[static_cast<int64_t>(from + r) * stride] >> 8);
    }
    s.filters.Run(x, x, carrier, above, run);
    for (int r = 0; r < run; ++r) {
      const int32_t n = from + r;
      s.carrier.Take(carrier[r]);
      s.above.Take(above[r]);
      if (s.guard > 0) {
        s.usable[n] = 0;
        --s.guard;
        ++s.unusable;
      }
      if (++s.filled == kBlock) CloseBlock(s, static_cast<size_t>(n) + 1);
    }
  }
}

void CarrierFaults::CloseBlock(Side& s, size_t end) {
  bool fault = false;
  if (s.blocks > 0) {
    const double meanSquare = s.carrier.sumSquares / kBlock + kFloor;
    const bool dropout = meanSquare < kDropoutShare * kDropoutShare * s.carrier.Level();
    // A carrier's peak is sqrt(2) times its RMS.
    const bool click = s.carrier.peak > kClickFactor * std::sqrt(2 * s.carrier.Level()) ||
                       s.above.peak > kClickOverNoise * std::sqrt(s.above.Level() + kFloor);
    fault = dropout || click;
  }
  const double follow = s.blocks == 0             ? 1.0
                        : s.blocks < kStartBlocks ? kFollowAtStart
                        : fault                   ? kFollowFaulty
                                                  : kFollow;
  s.carrier.Follow(follow);
  s.above.Follow(follow);
  ++s.blocks;
  if (fault) {
    // The block's frames of this call (a block split across calls keeps its
    // earlier frames), then the guard after it.
    const size_t first = end > static_cast<size_t>(kBlock) ? end - kBlock : 0;
    for (size_t i = first; i < end; ++i) {
      if (s.usable[i]) ++s.unusable;
      s.usable[i] = 0;
    }
    s.faulty += kBlock;
    s.guard = kGuardFrames;
  }
  s.filled = 0;
}

}  // namespace quadrion::offline
