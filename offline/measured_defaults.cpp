// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/measured_defaults.h"

#include <algorithm>
#include <cmath>

#include "demod/stream_format.h"
#include "offline/carrier_faults.h"
#include "offline/pre_gain.h"
#include "offline/separation_meter.h"
#include "settings/number_text.h"

namespace quadrion::offline {

// Fills in the positions a run was not given and words the notes about the outcome.
// MeasureDefaults calls the caller's passes in a fixed order, threshold first and separations
// under it, and reruns both if it moves the pre-gain. Its result, MeasuredDefaults, is what the
// text functions read: they measure nothing themselves and return empty when there is nothing to
// say. Sides are indexed 0 for left and 1 for right throughout.
std::string SeparationFallbackNote(int side, const MeasuredDefaults& d) {
  if (d.doubt[side] == SeparationDoubt::kNone) return {};
  const std::string why =
      d.doubt[side] == SeparationDoubt::kNoSum
          ? CFormat("no sum signal between %g and %g Hz", SeparationMeter::kLowHz,
                    SeparationMeter::kHighHz)
      : d.doubt[side] == SeparationDoubt::kPannedOnly
          ? std::string(
                "panned material only: front and rear one signal at one fixed ratio throughout, "
                "as a source held at one pan position gives, a fraction of the balance; a "
                "channel alone with a silent partner looks the same")
          : std::string("next to no difference signal: front and rear the same");
  // The fallback is already written into the settings, so this side's own position is the right
  // number even when it was taken from the other side.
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

// What the separation left out, when it did.
std::string LeftOutNote(const std::array<int64_t, 2>& leftOut) {
  // Counts are in frames, so dividing by the sample rate gives seconds. One side with a count is
  // enough for the note, and the other then shows 0.00 s.
  if (leftOut[0] == 0 && leftOut[1] == 0) return {};
  return CFormat(
      "note: the separation leaves out the drop-outs and clicks and %g ms after each: %.2f s on "
      "the left, %.2f s on the right",
      1000.0 * CarrierFaults::kGuardFrames / kSampleRate,
      static_cast<double>(leftOut[0]) / kSampleRate, static_cast<double>(leftOut[1]) / kSampleRate);
}

// The pre-gain a measurement chose, for the auto line: said when it is not 0.
std::string PreGainText(const MeasuredDefaults& d) {
  // The chosen flag is also set when the choice leaves the pre-gain at 0, hence the separate test.
  if (!d.preGainChosen || d.settings.preGain == 0) return {};
  return CFormat(
      "pre-gain %d (a quiet transfer: it brings the separations inside their range; the peaks "
      "allow %d), ",
      d.settings.preGain, d.largestPreGain);
}

// A measured separation at the end of its range nulls nothing: said, with what
// would bring it inside.
std::vector<std::string> RangeWarnings(const MeasuredDefaults& d) {
  std::vector<std::string> lines;
  for (int side = 0; side < 2; ++side) {
    const std::optional<double>& b = d.balance[side];
    // The balance is unrounded, so 100.4 still rounds to 100 and passes, while 100.5 is out of
    // range. A side whose separation was given has no balance here and is skipped.
    if (!b || *b < 100.5) continue;
    lines.push_back(CFormat(
        "warning: separation %s stays at 100, the end of its range: the side balances at %.0f "
        "with pre-gain %d (%s)",
        side == 0 ? "left" : "right", *b, d.settings.preGain,
        d.preGainChosen ? "the input's peaks allow no more"
                        : "a larger --pregain brings it inside: each step halves it"));
  }
  return lines;
}

MeasuredDefaults MeasureDefaults(BlockSettings settings, const GivenPositions& given,
                                 const ThresholdPass& thresholdPass,
                                 const SeparationPass& separationPass,
                                 WithoutCarrier withoutCarrier) {
  MeasuredDefaults d;
  // With kTakeMeasured this is false, so noCarrier stays false and the measures are used whatever
  // the passes report.
  const bool carrierDecides = withoutCarrier == WithoutCarrier::kKeepGiven;
  if (!given.threshold) {
    const RunMeasurement m = thresholdPass(settings);
    d.noCarrier = carrierDecides && m.NoCarrier();
    if (!d.noCarrier) settings.threshold = m.AutoThreshold();
    d.frames = m.frames();
  }
  // One missing separation is enough to run the pass. Without a carrier it is skipped and the
  // separations stay as passed in.
  if ((!given.separation[0] || !given.separation[1]) && !d.noCarrier) {
    SeparationFound found = separationPass(settings);
    d.frames = found.run.frames();
    d.noCarrier = carrierDecides && found.run.NoCarrier();
    // One given position rules the choice out, since a new shift would change what that position
    // means.
    const bool choose = !given.preGain && !given.threshold && !given.separation[0] &&
                        !given.separation[1] && !d.noCarrier;
    if (choose) {
      // The balances at shift 0, and the shift that fits them (pre_gain.h).
      std::array<std::optional<double>, 2> atZero;
      for (int side = 0; side < 2; ++side) {
        if (found.balance[side] && !found.pannedOnly[side]) {
          // Each pre-gain step halves the balance, so multiplying by 2 to the preGain undoes it:
          // 25 measured at pre-gain 1 is 50 at shift 0.
          atZero[side] = std::ldexp(*found.balance[side], settings.preGain);
        }
      }
      d.preGainChosen = true;
      d.largestPreGain = LargestPreGain(found.inputPeak);
      const int32_t shift = ChosenPreGain(atZero, d.largestPreGain);
      if (shift != settings.preGain) {
        // The threshold follows the carrier's power, which the shift raises too.
        settings.preGain = shift;
        const RunMeasurement m = thresholdPass(settings);
        settings.threshold = m.AutoThreshold();
        // Replaces the whole result, so the balances and doubts read below belong to the new shift
        // and threshold.
        found = separationPass(settings);
        d.frames = found.run.frames();
      }
    }
    if (!d.noCarrier) {
      int32_t* position[2] = {&settings.sepL, &settings.sepR};
      for (int side = 0; side < 2; ++side) {
        if (given.separation[side]) continue;
        d.balance[side] = found.balance[side];
        // The first match wins: a panned side with a balance of 0.4 is recorded as kFrontIsRear.
        if (!found.separation[side]) {
          d.doubt[side] = SeparationDoubt::kNoSum;
        } else if (found.balance[side] && *found.balance[side] < kMinBalance) {
          d.doubt[side] = SeparationDoubt::kFrontIsRear;
        } else if (found.pannedOnly[side]) {
          d.doubt[side] = SeparationDoubt::kPannedOnly;
        }
      }
      // A second loop, because the fallback reads the other side's doubt. In a single loop the
      // left side would see the right's still at kNone.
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
          // At pre-gain 2 this gives 50 >> 2 = 12. From pre-gain 6 the shift yields 0, which the
          // lower limit turns into 1.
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
