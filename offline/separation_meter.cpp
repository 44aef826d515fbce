// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/separation_meter.h"

#include <algorithm>
#include <cmath>

#include "demod/separation_ratio.h"

namespace quadrion::offline {

// Band-passes the sum and difference terms in two bands, totals the lower band's power over the
// usable frames and correlates the terms over windows of consecutive usable frames. Clearing a
// window leaves the filters, the lag rings and the run's totals as they are. Ratio prefers the
// edge found from coherent windows and falls back on the total powers; PannedOnly judges the same
// windows. Frames of an unfinished last window count in the totals but form no window.
void SeparationMeter::ClearWindow() {
  wss_ = wdd_ = hss_ = 0;
  wsd_.fill(0);
  hsd_.fill(0);
  block_ = blockSum_ = blockSquares_ = 0;
  inBlock_ = blocks_ = 0;
  inWindow_ = 0;
}

void SeparationMeter::Add(const double* sum, const double* diff, int count, const uint8_t* usable) {
  // The index mask needs a power of two, and the longest lag, 40 + 7 * 4 = 68, must fit in the 128
  // samples kept. The higher band's 15 lags in steps of 2 end at 68 as well.
  static_assert((kPast & (kPast - 1)) == 0 && kLagFrom + (kLags - 1) * kLagStep < kPast);
  constexpr int kRun = 512;  // frames band-passed at a time
  double bandSum[kRun], bandDiff[kRun], highSum[kRun], highDiff[kRun];
  for (int from = 0; from < count; from += kRun) {
    const int run = std::min(kRun, count - from);
    bands_.Run(sum + from, diff + from, bandSum, bandDiff, run);
    highBands_.Run(sum + from, diff + from, highSum, highDiff, run);
    for (int r = 0; r < run; ++r) {
      const double s = bandSum[r];
      const double d = bandDiff[r];
      const double hs = highSum[r];
      const double hd = highDiff[r];
      past_[at_] = past_[at_ + kPast] = s;
      highPast_[at_] = highPast_[at_ + kPast] = hs;
      // The newest sample is at at_ + kPast. With at_ = 0 that is 128, so lag 40 reads 88 and lag
      // 68 reads 60, both inside the array.
      const double* lagged = past_.data() + at_ + kPast - kLagFrom;
      const double* highLagged = highPast_.data() + at_ + kPast - kLagFrom;
      at_ = (at_ + 1) & (kPast - 1);
      // Tested after the filters and rings have taken the frame, so a lag still means that many
      // real frames once usable ones return.
      if (usable != nullptr && !usable[from + r]) {
        ++leftOut_;
        // A window holds consecutive usable frames only.
        ClearWindow();
        continue;
      }
      sumPower_ += s * s;
      diffPower_ += d * d;
      ++frames_;
      wss_ += s * s;
      wdd_ += d * d;
      for (int k = 0; k < kLags; ++k) wsd_[k] += d * lagged[-k * kLagStep];
      hss_ += hs * hs;
      for (int k = 0; k < kHighLags; ++k) hsd_[k] += hd * highLagged[-k * kHighLagStep];
      block_ += s * s;
      // A window is exactly 24000 / 1200 = 20 blocks, so no part block is left when it closes.
      if (++inBlock_ == kBlock) {
        blockSum_ += block_;
        blockSquares_ += block_ * block_;
        ++blocks_;
        block_ = 0;
        inBlock_ = 0;
      }
      if (++inWindow_ == kWindow) {
        // The best lag's cross term, sign and all.
        const auto best = [](const auto& cross) {
          double b = 0;
          for (const double c : cross) b = std::abs(c) > std::abs(b) ? c : b;
          return b;
        };
        const double main = best(wsd_);
        const double high = best(hsd_);
        // A window with either term silent is dropped, which also keeps the divisions below from a
        // zero power.
        if (wss_ > 0 && wdd_ > 0) {
          const double mean = blockSum_ / blocks_;
          // Standard deviation of the block powers over their mean: powers of 1 and 3 in equal
          // number give 1 / 2 = 0.5. Rounding can take the variance just below zero, hence the
          // max.
          const double spread =
              mean > 0 ? std::sqrt(std::max(0.0, blockSquares_ / blocks_ - mean * mean)) / mean : 0;
          const bool highSeen = hss_ > 0;
          windows_.push_back({wss_, std::sqrt(wdd_ / wss_), std::abs(main) / std::sqrt(wss_ * wdd_),
                              main / wss_, hss_, highSeen ? high / hss_ : 0, spread});
        }
        ClearWindow();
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

std::vector<SeparationMeter::Window> SeparationMeter::CoherentWindows(double& coherent) const {
  double total = 0;
  coherent = 0;
  std::vector<Window> found;
  for (const Window& w : windows_) {
    total += w.sumPower;
    if (w.coherence < kCoherent) continue;
    coherent += w.sumPower;
    found.push_back(w);
  }
  // Without windows both totals are zero and the share test alone would pass; callers divide by
  // the coherent power, so they rely on an empty result here.
  if (!(coherent > 0) || coherent < kCoherentShare * total) found.clear();
  return found;
}

std::optional<double> SeparationMeter::PannedEdge() const {
  double coherent = 0;
  std::vector<Window> found = CoherentWindows(coherent);
  if (found.empty()) return std::nullopt;
  double mean = 0;
  for (const Window& w : found) mean += w.sumPower * w.ratio;
  mean /= coherent;
  double spread = 0;
  for (const Window& w : found) spread += w.sumPower * (w.ratio - mean) * (w.ratio - mean);
  // The spread is weighted by power: ratios 10 and 30 at equal power have mean 20 and deviation
  // 10, well over the limit of 2.
  if (std::sqrt(spread / coherent) < kMovingSpread * mean) return std::nullopt;
  // The top kEdgeShare of the coherent sum power, by ratio.
  std::sort(found.begin(), found.end(),
            [](const Window& a, const Window& b) { return a.ratio > b.ratio; });
  double taken = 0, sum = 0;
  for (const Window& w : found) {
    // Tested before adding, so at least one window is taken and the division by taken is never by
    // zero.
    if (taken >= kEdgeShare * coherent) break;
    taken += w.sumPower;
    sum += w.sumPower * w.ratio;
  }
  return sum / taken;
}

bool SeparationMeter::PannedOnly() const {
  if (!Ratio() || PannedEdge()) return false;
  double coherent = 0;
  const std::vector<Window> found = CoherentWindows(coherent);
  if (found.empty()) return false;
  // One ratio, one sign, a signal that is not steady tones, the same part of
  // the difference coherent with the sum in the higher band (or nothing there
  // to tell). The coherent part, not the power: the carrier band's noise
  // reaches the difference term there more than in the compared band.
  double ratio = 0, same = 0, envelope = 0, highPower = 0, highCross = 0;
  for (const Window& w : found) {
    ratio += w.sumPower * w.cross;
    same += w.sumPower * (w.cross < 0 ? -1 : 1);
    envelope += w.sumPower * w.envelopeSpread;
    highPower += w.highSumPower;
    highCross += w.highSumPower * w.highCross;
  }
  // The signs are summed as a net power, so 0.9 leaves at most 5 % of the coherent power to
  // windows of the other sign.
  if (std::abs(same) < kOneSign * coherent || envelope < kSteadySpread * coherent) return false;
  // Too little sum power in the higher band to compare: the verdict rests on the tests already
  // passed.
  if (highPower < kMinSumRms * kMinSumRms * kWindow * static_cast<double>(found.size())) {
    return true;
  }
  ratio /= coherent;
  highCross /= highPower;
  // Signs count: a ratio of 20 accepts 15 to 25 in the higher band, and not -20.
  return std::abs(highCross - ratio) <= kSameRatio * std::abs(ratio);
}

std::optional<int32_t> SeparationMeter::Position() const {
  const std::optional<double> ratio = Ratio();
  if (!ratio) return std::nullopt;
  return static_cast<int32_t>(std::clamp(std::lround(*ratio), 0L, 100L));
}

}  // namespace quadrion::offline
