// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/measured_defaults.h"

namespace quadrion::offline {

// Fills in the positions a run was not given with at most two measuring passes. The threshold pass
// goes first, and its result is in the settings that the separation pass receives. Under
// kKeepGiven, a pass that finds no carrier changes no position, and if it was the first, the
// second is skipped.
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
    const SeparationFound found = separationPass(settings);
    d.frames = found.run.frames();
    d.noCarrier = carrierDecides && found.run.NoCarrier();
    if (!d.noCarrier) {
      int32_t* position[2] = {&settings.sepL, &settings.sepR};
      for (int side = 0; side < 2; ++side) {
        if (given.separation[side]) continue;
        // A side without a ratio keeps the position it came in with; the flag tells the caller so.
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
