// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/measured_defaults.h"

#include <algorithm>
#include <cmath>

#include "offline/pre_gain.h"
#include "offline/separation_meter.h"
#include "settings/number_text.h"

namespace quadrion::offline {

std::string SeparationFallbackNote(int side, const MeasuredDefaults& d) {
  if (d.doubt[side] == SeparationDoubt::kNone) return {};
  const std::string why =
      d.doubt[side] == SeparationDoubt::kNoSum
          ? CFormat("no sum signal between %g and %g Hz", SeparationMeter::kLowHz,
                    SeparationMeter::kHighHz)
          : std::string("next to no difference signal: front and rear the same");
  const int32_t value = side == 0 ? d.settings.sepL : d.settings.sepR;
  const char* name = side == 0 ? "left" : "right";
  std::string takes;
  switch (d.fallback[side]) {
    case SeparationFallback::kStored:
      takes = "it keeps the stored " + std::to_string(value);
      break;
    case SeparationFallback::kOtherSide:
      takes = std::string("it takes the ") + (side == 0 ? "right" : "left") + " side's " +
              std::to_string(value);
      break;
    default:
      takes = "it takes the nominal " + std::to_string(value) + " (a record's balance near " +
              std::to_string(kNominalSeparationAtZero) + " at pre-gain 0)";
      break;
  }
  return std::string("the ") + name + " side gives no separation (" + why + "); " + takes;
}

MeasuredDefaults MeasureDefaults(BlockSettings settings, const GivenPositions& given,
                                 const ThresholdPass& thresholdPass,
                                 const SeparationPass& separationPass,
                                 WithoutCarrier withoutCarrier) {
  MeasuredDefaults d;
  const bool carrierDecides = withoutCarrier == WithoutCarrier::kKeepGiven;
  if (!given.threshold) {
    const RunMeasurement m = thresholdPass(settings);
    d.noCarrier = carrierDecides && m.NoCarrier();
    if (!d.noCarrier) settings.threshold = m.AutoThreshold();
    d.frames = m.frames();
  }
  if ((!given.separation[0] || !given.separation[1]) && !d.noCarrier) {
    SeparationFound found = separationPass(settings);
    d.frames = found.run.frames();
    d.noCarrier = carrierDecides && found.run.NoCarrier();
    const bool choose = !given.preGain && !given.threshold && !given.separation[0] &&
                        !given.separation[1] && !d.noCarrier;
    if (choose) {
      // The balances at shift 0, and the shift that fits them (pre_gain.h).
      std::array<std::optional<double>, 2> atZero;
      for (int side = 0; side < 2; ++side) {
        if (found.balance[side]) atZero[side] = std::ldexp(*found.balance[side], settings.preGain);
      }
      d.preGainChosen = true;
      d.largestPreGain = LargestPreGain(found.inputPeak);
      const int32_t shift = ChosenPreGain(atZero, d.largestPreGain);
      if (shift != settings.preGain) {
        // The threshold follows the carrier's power, which the shift raises too.
        settings.preGain = shift;
        const RunMeasurement m = thresholdPass(settings);
        settings.threshold = m.AutoThreshold();
        found = separationPass(settings);
        d.frames = found.run.frames();
      }
    }
    if (!d.noCarrier) {
      int32_t* position[2] = {&settings.sepL, &settings.sepR};
      for (int side = 0; side < 2; ++side) {
        if (given.separation[side]) continue;
        d.balance[side] = found.balance[side];
        if (!found.separation[side]) {
          d.doubt[side] = SeparationDoubt::kNoSum;
        } else if (found.balance[side] && *found.balance[side] < kMinBalance) {
          d.doubt[side] = SeparationDoubt::kFrontIsRear;
        }
      }
      for (int side = 0; side < 2; ++side) {
        if (given.separation[side]) continue;
        if (d.doubt[side] == SeparationDoubt::kNone) {
          *position[side] = *found.separation[side];
          continue;
        }
        // Never 0 (front and rear one signal) nor a range's end.
        d.sideWithoutSum = true;
        const int other = 1 - side;
        if (*position[side] > 0) {
          d.fallback[side] = SeparationFallback::kStored;
        } else if (!given.separation[other] && d.doubt[other] == SeparationDoubt::kNone) {
          d.fallback[side] = SeparationFallback::kOtherSide;
          *position[side] = *found.separation[other];
        } else {
          d.fallback[side] = SeparationFallback::kNominal;
          *position[side] = std::max(kNominalSeparationAtZero >> settings.preGain, 1);
        }
      }
    }
  }
  d.settings = settings;
  return d;
}

}  // namespace quadrion::offline
