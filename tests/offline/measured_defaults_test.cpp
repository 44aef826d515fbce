// SPDX-License-Identifier: GPL-2.0-or-later
// The measured-defaults step on passes of known result: what it measures,
// in which order and at which settings, and what a run without carrier keeps.
#include "offline/measured_defaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace quadrion::offline {
namespace {

// A half whose carrier power gives threshold 20; or sound without a carrier.
RunMeasurement Measured(bool carrier) {
  BlockResult r;
  // 172800000 is 3600 x 48000: a steady amplitude of 60, squared, over 48000 samples.
  r.powerSum = carrier ? 172800000 : 0;
  r.carrierSeen = carrier;
  r.audioWithoutCarrier = !carrier;
  RunMeasurement m;
  m.Add(r, kHalfFrames);
  return m;
}

// Both passes are callbacks with fixed results, so a row tests only the choice of passes, the
// threshold handed to the second and the merging of given, measured and starting values.
TEST(MeasuredDefaults, MeasuresWhatIsNotGivenThresholdFirst) {
  struct Case {
    const char* what;
    GivenPositions given;
    bool carrier;
    WithoutCarrier withoutCarrier;
    // Expected: the passes run (the separation one at this threshold), the result.
    bool thresholdPass, separationPass;
    // Compared only when the separation pass is expected; the 0 in the last row is a real
    // expectation, the other zeros are fillers.
    int32_t separationPassThreshold;
    BlockSettings settings;
    bool noCarrier, sideWithoutSum;
  };
  // 3, 4 and 5 differ from each other and from the measured 20 and 7, so each value in a result
  // shows where it came from.
  BlockSettings start;
  start.threshold = 3;
  start.sepL = 4;
  start.sepR = 5;
  // With nothing given, {20, 0, 7, 5} is the measured threshold, the measured left separation and
  // the starting right one, since the pass finds none for the right; that also sets
  // sideWithoutSum. With the left given, the pass still runs for the right, but its 7 is dropped
  // for the starting 4. Without a carrier, kKeepGiven skips the separation pass and keeps 3, 4 and
  // 5, while kTakeMeasured goes on with the measured threshold of 0.
  const Case cases[] = {
      {"nothing given",
       {},
       true,
       WithoutCarrier::kKeepGiven,
       true,
       true,
       20,
       {20, 0, 7, 5},
       false,
       true},
      {"threshold given",
       {true, {}},
       true,
       WithoutCarrier::kKeepGiven,
       false,
       true,
       3,
       {3, 0, 7, 5},
       false,
       true},
      {"separations given",
       {false, {true, true}},
       true,
       WithoutCarrier::kKeepGiven,
       true,
       false,
       0,
       {20, 0, 4, 5},
       false,
       false},
      {"left given",
       {false, {true, false}},
       true,
       WithoutCarrier::kKeepGiven,
       true,
       true,
       20,
       {20, 0, 4, 5},
       false,
       true},
      {"no carrier keeps",
       {},
       false,
       WithoutCarrier::kKeepGiven,
       true,
       false,
       0,
       {3, 0, 4, 5},
       true,
       false},
      {"no carrier taken",
       {},
       false,
       WithoutCarrier::kTakeMeasured,
       true,
       true,
       0,
       {0, 0, 7, 5},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> separationAt;
    bool thresholdRan = false;
    const MeasuredDefaults d = MeasureDefaults(
        start, c.given,
        [&](const BlockSettings&) {
          thresholdRan = true;
          return Measured(c.carrier);
        },
        [&](const BlockSettings& at) {
          // Records the threshold this pass is run at, which shows whether the first pass's result
          // was already applied.
          separationAt.push_back(at.threshold);
          return SeparationFound{Measured(c.carrier), {7, std::nullopt}};
        },
        c.withoutCarrier);
    EXPECT_EQ(thresholdRan, c.thresholdPass);
    // Must stop the test on a mismatch, because element 0 is read next; it also catches a pass run
    // twice.
    ASSERT_EQ(separationAt.size(), c.separationPass ? 1u : 0u);
    if (c.separationPass) EXPECT_EQ(separationAt[0], c.separationPassThreshold);
    EXPECT_EQ(d.settings.threshold, c.settings.threshold);
    EXPECT_EQ(d.settings.sepL, c.settings.sepL);
    EXPECT_EQ(d.settings.sepR, c.settings.sepR);
    EXPECT_EQ(d.noCarrier, c.noCarrier);
    EXPECT_EQ(d.sideWithoutSum, c.sideWithoutSum);
    // One half is expected even when both passes ran, so their frames are not added together.
    EXPECT_EQ(d.frames, c.thresholdPass || c.separationPass ? kHalfFrames : -1);
  }
}

}  // namespace
}  // namespace quadrion::offline
