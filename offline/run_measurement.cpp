// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/run_measurement.h"

#include <algorithm>
#include <cmath>

#include "demod/separation_ratio.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {
// Adds up the results of many halves and turns the totals into means, shares and scroll-bar picks.
// Add fills the totals, and the queries derive their answer from them on each call, so they can be
// asked between halves. The two warning functions build their text from those queries alone.
int32_t ScrollBar(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 100));
}
}  // namespace

void RunMeasurement::Add(const HalfResult& r, int32_t frames) {
  if (frames <= 0) return;
  frames_ += frames;
  ++halves_;
  if (r.carrierSeen) ++carrierHalves_;
  if (r.audioWithoutCarrier) ++noCarrierHalves_;
  for (int side = 0; side < 2; ++side) {
    sidePower_[side] += static_cast<double>(r.sidePowerSum[side]);
    sumLevel_[side] += r.sumLevel[side];
    diffLevel_[side] += r.diffLevel[side];
  }
  // A gauge sums over its block's frames: a short half reads low, so scale it up.
  for (int i = 0; i < 4; ++i) {
    // A half of a quarter of kHalfFrames whose gauge reads 10 becomes 40, is limited to 100, and
    // then weighs in by its own frames.
    const double full = static_cast<double>(r.gaugeLevels[i]) * kHalfFrames / frames;
    gaugeFrames_[i] += std::clamp(full, 0.0, 100.0) * frames;
  }
  powerSum_ += r.powerSum;
}

double RunMeasurement::CarrierShare() const {
  return halves_ ? static_cast<double>(carrierHalves_) / static_cast<double>(halves_) : 0.0;
}

double RunMeasurement::MeanGauge(int i) const {
  return frames_ ? gaugeFrames_[i] / static_cast<double>(frames_) : 0.0;
}

int32_t RunMeasurement::AutoThreshold() const {
  if (frames_ == 0) return 0;
  // Multiplying before dividing, in 128 bits, keeps the integer division from dropping more than
  // the final fraction.
  const auto perHalf = static_cast<int64_t>(powerSum_ * kHalfFrames / frames_);
  return ScrollBar(ThresholdPosition(perHalf));
}

std::optional<int32_t> RunMeasurement::AutoSeparation(int side) const {
  const std::optional<int64_t> ratio = SeparationRatio(diffLevel_[side], sumLevel_[side]);
  if (!ratio) return std::nullopt;
  return ScrollBar(*ratio);
}

double RunMeasurement::SidePower(int side) const {
  return frames_ ? sidePower_[side] / static_cast<double>(frames_) : 0.0;
}

bool RunMeasurement::SideHeld(int side, int32_t threshold) const {
  // Power is compared with the threshold squared: at threshold 20 a side is held up to a mean
  // power of 400. The cast comes first, so the product is taken in double.
  return frames_ > 0 && SidePower(side) <= static_cast<double>(threshold) * threshold;
}

std::string HeldSideWarning(const RunMeasurement& m, int32_t threshold) {
  std::string lines;
  for (int side = 0; side < 2; ++side) {
    // Only a side held alone is reported, so at most one warning comes out; with both held there
    // is no stronger side to compare with.
    if (!m.SideHeld(side, threshold) || m.SideHeld(1 - side, threshold)) continue;
    // Powers of 10000 and 100 give 20 dB. The floor of 1 keeps the quotient and its logarithm
    // finite for a silent side.
    const double below =
        10 * std::log10(std::max(m.SidePower(1 - side), 1.0) / std::max(m.SidePower(side), 1.0));
    // The suggested threshold is a third of the side's RMS, cut to an integer: a mean power of 900
    // gives 30 / 3 = 10.
    lines += CFormat(
        "warning: the %s side's carrier, %.0f dB below the %s side's, stays under "
        "threshold %d nearly all the time: the chain holds its phase, and the %s "
        "side's front and rear get the same signal; threshold %d lets it through (as "
        "Auto picks it from that side alone)",
        side == 0 ? "left" : "right", below, side == 0 ? "right" : "left", threshold,
        side == 0 ? "left" : "right",
        static_cast<int>(std::sqrt(std::max(m.SidePower(side), 0.0)) / 3));
  }
  return lines;
}

std::string NoCarrierWarning(const std::string& input, const RunMeasurement& m) {
  // A lower rate makes NoCarrier() true by itself, whatever the counts of halves say, so its own
  // text goes first.
  if (m.lowerRate()) return LowerRateWarning(input, *m.lowerRate());
  return "warning: no carrier found in " + input + ": " + std::to_string(m.halvesWithoutCarrier()) +
         " of " + std::to_string(m.halves()) +
         " halves carry sound without a 30 kHz carrier (a transfer made at 44.1 or 48 kHz and "
         "converted up, or a cartridge or chain that stops short of 30 kHz); front and rear "
         "cannot be told apart";
}

}  // namespace quadrion::offline
