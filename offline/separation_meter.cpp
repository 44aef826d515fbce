// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/separation_meter.h"

#include <algorithm>
#include <cmath>

#include "demod/separation_ratio.h"

namespace quadrion::offline {

void SeparationMeter::Add(const double* sum, const double* diff, int count, const uint8_t* usable) {
  static_assert((kPast & (kPast - 1)) == 0 && kLagFrom + (kLags - 1) * kLagStep < kPast);
  constexpr int kRun = 512;  // frames band-passed at a time
  double bandSum[kRun], bandDiff[kRun];
  for (int from = 0; from < count; from += kRun) {
    const int run = std::min(kRun, count - from);
    bands_.Run(sum + from, diff + from, bandSum, bandDiff, run);
    for (int r = 0; r < run; ++r) {
      const double s = bandSum[r];
      const double d = bandDiff[r];
      past_[at_] = past_[at_ + kPast] = s;
      const double* lagged = past_.data() + at_ + kPast - kLagFrom;
      at_ = (at_ + 1) & (kPast - 1);
      if (usable != nullptr && !usable[from + r]) {
        ++leftOut_;
        // A window holds consecutive usable frames only.
        wss_ = wdd_ = 0;
        wsd_.fill(0);
        inWindow_ = 0;
        continue;
      }
      sumPower_ += s * s;
      diffPower_ += d * d;
      ++frames_;
      wss_ += s * s;
      wdd_ += d * d;
      for (int k = 0; k < kLags; ++k) wsd_[k] += d * lagged[-k * kLagStep];
      if (++inWindow_ == kWindow) {
        double best = 0;
        for (const double c : wsd_) best = std::max(best, std::abs(c));
        if (wss_ > 0 && wdd_ > 0) {
          windows_.push_back({wss_, std::sqrt(wdd_ / wss_), best / std::sqrt(wss_ * wdd_)});
        }
        wss_ = wdd_ = 0;
        wsd_.fill(0);
        inWindow_ = 0;
      }
    }
  }
}

std::optional<double> SeparationMeter::Ratio() const {
  if (frames_ == 0 || sumPower_ < kMinSumRms * kMinSumRms * static_cast<double>(frames_)) {
    return std::nullopt;
  }
  if (const std::optional<double> edge = PannedEdge()) return edge;
  return SeparationRatio(std::sqrt(diffPower_), std::sqrt(sumPower_));
}

bool SeparationMeter::FromPannedEdge() const {
  return PannedEdge().has_value();
}

std::optional<double> SeparationMeter::PannedEdge() const {
  double total = 0, coherent = 0, mean = 0;
  std::vector<Window> found;
  for (const Window& w : windows_) {
    total += w.sumPower;
    if (w.coherence < kCoherent) continue;
    coherent += w.sumPower;
    mean += w.sumPower * w.ratio;
    found.push_back(w);
  }
  if (!(coherent > 0) || coherent < kCoherentShare * total) return std::nullopt;
  mean /= coherent;
  double spread = 0;
  for (const Window& w : found) spread += w.sumPower * (w.ratio - mean) * (w.ratio - mean);
  if (std::sqrt(spread / coherent) < kMovingSpread * mean) return std::nullopt;
  // The top kEdgeShare of the coherent sum power, by ratio.
  std::sort(found.begin(), found.end(),
            [](const Window& a, const Window& b) { return a.ratio > b.ratio; });
  double taken = 0, sum = 0;
  for (const Window& w : found) {
    if (taken >= kEdgeShare * coherent) break;
    taken += w.sumPower;
    sum += w.sumPower * w.ratio;
  }
  return sum / taken;
}

std::optional<int32_t> SeparationMeter::Position() const {
  const std::optional<double> ratio = Ratio();
  if (!ratio) return std::nullopt;
  return static_cast<int32_t>(std::clamp(std::lround(*ratio), 0L, 100L));
}

}  // namespace quadrion::offline
