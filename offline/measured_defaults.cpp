// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/measured_defaults.h"

#include <cmath>

#include "offline/pre_gain.h"

namespace quadrion::offline {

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
        if (found.separation[side]) {
          *position[side] = *found.separation[side];
        } else {
          d.sideWithoutSum = true;
        }
      }
    }
  }
  d.settings = settings;
  return d;
}

}  // namespace quadrion::offline
