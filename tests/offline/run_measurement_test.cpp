// SPDX-License-Identifier: GPL-2.0-or-later
// How a whole run's halves add up to what "Auto" would pick.
#include "offline/run_measurement.h"

#include <gtest/gtest.h>

namespace quadrion::offline {
namespace {

BlockResult Block(int64_t powerSum, int32_t sumLevel, int32_t diffLevel, bool carrier,
                  int32_t gauge = 0) {
  BlockResult r;
  r.powerSum = powerSum;
  r.sumLevel = {sumLevel, 0};
  r.diffLevel = {diffLevel, 0};
  r.carrierSeen = carrier;
  r.gaugeLevels = {gauge, 0, 0, 0};
  return r;
}

TEST(RunMeasurement, AWholeRunIsJudgedAsOneLongBlock) {
  // A steady carrier amplitude of 60 gives power 3600 a sample: threshold 20,
  // and a short last half with its share of the power changes nothing.
  RunMeasurement m;
  m.Add(Block(172800000, 30, 1000, true, 40), kHalfFrames);
  m.Add(Block(172800000, 30, 1000, false, 40), kHalfFrames);
  m.Add(Block(172800000 / 4, 10, 333, true, 10), kHalfFrames / 4);
  EXPECT_EQ(m.AutoThreshold(), 20);
  EXPECT_EQ(m.AutoSeparation(0), 33);            // 2333 / 70
  EXPECT_EQ(m.AutoSeparation(1), std::nullopt);  // no sum signal on the right
  EXPECT_DOUBLE_EQ(m.CarrierShare(), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(m.MeanGauge(0), 40.0);  // the short half reads 10 over a quarter of the frames
  EXPECT_EQ(m.frames(), 2 * kHalfFrames + kHalfFrames / 4);
}

TEST(RunMeasurement, PositionsStayWithinTheScrollBars) {
  RunMeasurement loud;
  loud.Add(Block(int64_t{48000} * 2000000000, 1, 500, true), kHalfFrames);
  EXPECT_EQ(loud.AutoThreshold(), 100);
  EXPECT_EQ(loud.AutoSeparation(0), 100);
  RunMeasurement empty;
  EXPECT_EQ(empty.AutoThreshold(), 0);
  EXPECT_EQ(empty.CarrierShare(), 0.0);
}

}  // namespace
}  // namespace quadrion::offline
