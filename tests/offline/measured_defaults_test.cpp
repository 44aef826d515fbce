// SPDX-License-Identifier: GPL-2.0-or-later
// The measured-defaults step on passes of known result: what it measures,
// in which order and at which settings, and what a run without carrier keeps.
#include "offline/measured_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quadrion::offline {
namespace {

// A half whose carrier power gives threshold 20; or sound without a carrier.
RunMeasurement Measured(bool carrier) {
  BlockResult r;
  // 172800000 over a half of 48000 frames is 3600 a frame, a steady amplitude of 60. Without a
  // carrier the zero power measures as threshold 0, which the last case below expects.
  r.powerSum = carrier ? 172800000 : 0;
  r.carrierSeen = carrier;
  r.audioWithoutCarrier = !carrier;
  RunMeasurement m;
  m.Add(r, kHalfFrames);
  return m;
}

// Both passes are lambdas that record their calls and return fixed results, so a case shows which
// passes ran and whose value won. The threshold comes first because the separation pass has to run
// at it. Under kKeepGiven a threshold pass without carrier ends the measuring with the start
// settings; under kTakeMeasured the separation pass still runs, at the measured 0.
TEST(MeasuredDefaults, MeasuresWhatIsNotGivenThresholdFirst) {
  struct Case {
    const char* what;
    GivenPositions given;
    bool carrier;
    WithoutCarrier withoutCarrier;
    // Expected: the passes run (the separation one at this threshold), the result.
    bool thresholdPass, separationPass;
    // Compared only where the separation pass is expected; the 0 in the other cases has no
    // meaning.
    int32_t separationPassThreshold;
    // In the order threshold, pre-gain, left, right; the pre-gain is not compared in this test.
    BlockSettings settings;
    // sideWithoutSum is expected where the separation pass ran and a side that was not given found
    // no position, here the right one.
    bool noCarrier, sideWithoutSum;
  };
  // These differ from the measured 20 and 7, so a kept setting can be told from a measured one.
  BlockSettings start;
  start.threshold = 3;
  start.sepL = 4;
  start.sepR = 5;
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
          separationAt.push_back(at.threshold);
          // The right side has no position and so keeps its 5 from the start; a given left keeps
          // its 4 although the pass found 7.
          return SeparationFound{Measured(c.carrier), {7, std::nullopt}};
        },
        c.withoutCarrier);
    EXPECT_EQ(thresholdRan, c.thresholdPass);
    // An assertion, since the next line reads element 0.
    ASSERT_EQ(separationAt.size(), c.separationPass ? 1u : 0u);
    if (c.separationPass) EXPECT_EQ(separationAt[0], c.separationPassThreshold);
    EXPECT_EQ(d.settings.threshold, c.settings.threshold);
    EXPECT_EQ(d.settings.sepL, c.settings.sepL);
    EXPECT_EQ(d.settings.sepR, c.settings.sepR);
    EXPECT_EQ(d.noCarrier, c.noCarrier);
    EXPECT_EQ(d.sideWithoutSum, c.sideWithoutSum);
    // Either pass alone sets the frames, and two passes over the same half still count it once.
    EXPECT_EQ(d.frames, c.thresholdPass || c.separationPass ? kHalfFrames : -1);
  }
}

// A shift chosen from the first balance makes both passes run again at it: 192 gives shift 2 and a
// balance of 48, although shift 1 would already give 96. 1600 stops at the 3 the peaks allow,
// still at 200. A given pre-gain, separation or threshold keeps the shift at 0.
TEST(MeasuredDefaults, ChoosesThePreGainThatBringsTheBalanceInsideAndMeasuresAtIt) {
  // Balances found at shift 0 by the first separation pass; each pass at shift
  // g finds them over 2^g. The input's peaks allow shift 3.
  struct Case {
    const char* what;
    GivenPositions given;
    double balance;
    int32_t preGain;                    // expected
    std::vector<int32_t> passesAt;      // the pre-gains the separation passes ran at
    std::vector<int32_t> thresholdsAt;  // and the threshold passes
  };
  // Full scale of a 24-bit sample held in the upper bits, over 8: a shift by 3 brings it exactly
  // back to full scale, and one more would overflow.
  const int32_t peak = 0x7FFFFF00 >> 3;  // shift 3 at most
  const Case cases[] = {
      {"nominal", {false, {}, false}, 48, 0, {0}, {0}},
      {"12 dB quiet", {false, {}, false}, 192, 2, {0, 2}, {0, 2}},
      {"too quiet for the peaks", {false, {}, false}, 1600, 3, {0, 3}, {0, 3}},
      {"pre-gain given", {false, {}, true}, 192, 0, {0}, {0}},
      {"a separation given", {false, {true, false}, false}, 192, 0, {0}, {0}},
      {"the threshold given", {true, {}, false}, 192, 0, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> passesAt, thresholdsAt;
    const MeasuredDefaults d = MeasureDefaults(
        BlockSettings{}, c.given,
        [&](const BlockSettings& at) {
          thresholdsAt.push_back(at.preGain);
          return Measured(true);
        },
        [&](const BlockSettings& at) {
          passesAt.push_back(at.preGain);
          const double b = c.balance / (1 << at.preGain);
          const auto position = static_cast<int32_t>(std::min(std::lround(b), 100L));
          return SeparationFound{Measured(true), {position, position}, {b, b}, peak};
        });
    EXPECT_EQ(d.settings.preGain, c.preGain);
    EXPECT_EQ(passesAt, c.passesAt);
    EXPECT_EQ(thresholdsAt, c.thresholdsAt);
    const double b = c.balance / (1 << c.preGain);
    if (!c.given.separation[1]) {
      ASSERT_TRUE(d.balance[1]);
      // The balance is reported uncapped while the position stops at 100: 1600 at shift 3 gives
      // 200 here and 100 below.
      EXPECT_DOUBLE_EQ(*d.balance[1], b);
      EXPECT_EQ(d.settings.sepR, std::min(std::lround(b), 100L));
    }
  }
}

}  // namespace
}  // namespace quadrion::offline
