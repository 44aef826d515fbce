// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a run of many halves measured, and what the window's "Auto" buttons
// would pick from it.
//
// A whole run is judged as one long block: the separation is the ratio of the
// sum- and difference-term levels totalled over every half (the same ratio a
// single block takes, over more frames), and the threshold is the one a block
// would get whose carrier power is the run's mean power per frame. A short last
// half counts by its frames. Both are limited to the scroll bars' 0 to 100.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "demod/block_processor.h"
#include "demod/half_decoder.h"
#include "offline/lower_rate_trace.h"

namespace quadrion::offline {

class RunMeasurement {
 public:
  void Add(const HalfResult& result, int32_t frames);

  int64_t frames() const { return frames_; }
  int64_t halves() const { return halves_; }
  // Share (0 to 1) of the halves in which some sample had its carrier phase measured.
  double CarrierShare() const;
  // Halves that carry sound but no carrier, as the window's missing-carrier
  // warning judges a block.
  int64_t halvesWithoutCarrier() const { return noCarrierHalves_; }
  // Most halves carry sound without a carrier: the transfer holds none (made
  // or converted at a rate that cannot carry it, or lost before the capture),
  // and nothing measured from it means anything.
  // So is a transfer that went through a lower rate (offline/lower_rate_trace.h).
  bool NoCarrier() const { return lowerRate_ || noCarrierHalves_ * 2 > halves_; }
  // What the input's spectrum showed of a lower rate, found over the same halves.
  void SetLowerRate(const std::optional<LowerRate>& found) { lowerRate_ = found; }
  const std::optional<LowerRate>& lowerRate() const { return lowerRate_; }
  // The frame-weighted mean of gauge i (LF, LR, RF, RR), as the gauge shows it (0 to 100).
  double MeanGauge(int i) const;
  int32_t AutoThreshold() const;
  // Whether a side's mean carrier power stays at or under `threshold` squared,
  // where the chain holds its phase: the side is held nearly all the time
  // (its carrier lost, or far weaker than the other side's that set the
  // threshold), though the halves count as carrying one.
  bool SideHeld(int side, int32_t threshold) const;
  // The side's mean carrier power per frame, as the chain's threshold squares it.
  double SidePower(int side) const;
  // Empty when the side's sum term never reached a level step (silence).
  std::optional<int32_t> AutoSeparation(int side) const;

 private:
  int64_t frames_ = 0;
  int64_t halves_ = 0;
  int64_t carrierHalves_ = 0;
  int64_t noCarrierHalves_ = 0;
  std::array<int64_t, 2> sumLevel_{};
  std::array<int64_t, 2> diffLevel_{};
  std::array<double, 4> gaugeFrames_{};
  std::array<double, 2> sidePower_{};
  __extension__ __int128 powerSum_ = 0;
  std::optional<LowerRate> lowerRate_;
};

// The warning for a run with NoCarrier(), naming the input.
std::string NoCarrierWarning(const std::string& input, const RunMeasurement& m);
// The warning for a side SideHeld() at `threshold`; empty when neither is.
std::string HeldSideWarning(const RunMeasurement& m, int32_t threshold);

}  // namespace quadrion::offline
