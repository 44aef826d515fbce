// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/demodulate_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "demod/sample24.h"
#include "fm_signal.h"

namespace quadrion {
namespace {

TEST(Sample24, ReadAndWriteTheUpperThreeBytes) {
  const uint8_t in[3] = {0x56, 0x34, 0x92};
  // The lowest byte comes first, and the three fill bits 8 to 31 with zeros below. The top byte
  // 0x92 makes the value negative, hence the comparison as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(ReadSample24(in)), 0x92345600u);
  struct Case {
    int32_t v;
    uint8_t b0, b1, b2;
  };
  // Writing drops the low byte without rounding: 255 becomes 0, while -1 stays -1 because its
  // upper bytes are all ones.
  for (const Case& c : {Case{0x12345678, 0x56, 0x34, 0x12}, Case{-256, 0xFF, 0xFF, 0xFF},
                        Case{-1, 0xFF, 0xFF, 0xFF}, Case{255, 0, 0, 0}}) {
    uint8_t out[3] = {};
    WriteSample24(c.v, out);
    EXPECT_EQ(out[0], c.b0);
    EXPECT_EQ(out[1], c.b1);
    EXPECT_EQ(out[2], c.b2);
  }
}

TEST(DemodulateSample, PreGainShiftWrapsInsteadOfSaturating) {
  struct Case {
    int32_t sample24;
    int32_t preGain;
    int32_t inSample;
  };
  // The sample sits in the upper 24 bits, is shifted by the gain and then read from bit 16 up.
  // 8388607 is 0x7FFFFF00; shifted by 8 it becomes 0xFFFF0000, which reads as -1 where saturation
  // would give 32767.
  for (const Case& c : {Case{8388607, 0, 32767}, Case{-8388608, 0, -32768}, Case{8388607, 8, -1},
                        Case{1, 8, 1}, Case{256, 8, 256}, Case{-1, 3, -1}}) {
    DemodBank bank;
    BlockSettings s;
    s.preGain = c.preGain;
    // Shifted as unsigned so that negative samples keep their bit pattern.
    const auto w = static_cast<int32_t>(static_cast<uint32_t>(c.sample24) << 8);
    EXPECT_EQ(DemodulateSample(bank, 0, 0, w, s).inSample, c.inSample)
        << c.sample24 << " << " << c.preGain;
  }
}

TEST(DemodulateSample, SilenceGivesSilence) {
  DemodBank bank;
  BlockSettings s{0, 0, 100, 100};
  for (int32_t n = 0; n < 2000; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      const SampleResult r = DemodulateSample(bank, ch, n, 0, s);
      ASSERT_EQ(r.power, 0);
      // Silence has a power of 0, which does not exceed a threshold of 0, so no phase is measured.
      ASSERT_FALSE(r.phaseMeasured);
      ASSERT_EQ(r.front, 0);
      ASSERT_EQ(r.rear, 0);
    }
  }
}

TEST(PhaseStep, WrapsIntoHalfATurnEitherWay) {
  struct Case {
    int32_t previous, measured, step;
  };
  // A full turn is 65536. From 32000 to -32000 the raw step is -64000, and adding a turn gives
  // 1536. Steps of exactly 32768 and -32768 both stay as they are, so the sign of a half turn is
  // kept.
  for (const Case& c : {Case{32000, -32000, 1536}, Case{-32000, 32000, -1536},
                        Case{-32768, 32768, 0}, Case{0, 32768, 32768}, Case{0, -32768, -32768},
                        Case{16384, -16384, -32768}, Case{100, 200, 100}}) {
    EXPECT_EQ(WrapPhaseStep(c.measured - c.previous), c.step) << c.previous << " -> " << c.measured;
  }
}

TEST(PhaseOfIQ, ConvertsThroughSinglePrecisionAndTruncates) {
  struct Case {
    int32_t i, q, phase;
  };
  // atan2(I, Q): I is the y argument. The float angle of pi lies just above pi,
  // so the half turn comes out as 32768.
  for (const Case& c : {Case{0, 1000, 0}, Case{1000, 0, 16384}, Case{-1000, 0, -16384},
                        Case{0, -1000, 32768}, Case{1000, 1000, 8192}, Case{-1000, -1000, -24576},
                        Case{1, 2147483647, 0}, Case{-1, -2147483647, -32768}}) {
    EXPECT_EQ(PhaseOfIQ(c.i, c.q), c.phase) << c.i << ", " << c.q;
  }
}

// Runs a carrier through two identical banks, once with threshold 0 and once
// with a threshold whose square equals some power seen: that power must not pass.
TEST(DemodulateSample, GatePassesOnlyPowerAboveThresholdSquared) {
  testing::SideSignal side{0.02, 5000.0, 1000.0, 0.0, 440.0};
  const auto capture = testing::MakeCapture(side, side, 4000);
  DemodBank open;
  BlockSettings s;
  std::vector<int32_t> powers;
  for (int32_t n = 0; n < 4000; ++n) {
    // A capture frame has 6 bytes, and its first three are the left sample.
    const SampleResult r = DemodulateSample(open, 0, n, ReadSample24(&capture[n * 6]), s);
    ASSERT_EQ(r.phaseMeasured, r.power > 0);
    powers.push_back(r.power);
  }
  int32_t threshold = -1;
  for (int32_t p : powers) {
    const auto root = static_cast<int32_t>(std::lround(std::sqrt(p)));
    // Looks for a power that is a perfect square, for example 3600 with the root 60; the last one
    // found is used. The limit of 100 keeps the threshold's square at 10000 or less.
    if (p > 0 && root * root == p && root <= 100) threshold = root;
  }
  ASSERT_GT(threshold, 0) << "no perfect-square power in range";
  DemodBank gated;
  s.threshold = threshold;
  int equal = 0;
  for (int32_t n = 0; n < 4000; ++n) {
    const SampleResult r = DemodulateSample(gated, 0, n, ReadSample24(&capture[n * 6]), s);
    // The gate must not affect the power itself, so the powers from the open bank still apply
    // here.
    ASSERT_EQ(r.power, powers[n]);
    ASSERT_EQ(r.phaseMeasured, r.power > threshold * threshold) << n;
    equal += r.power == threshold * threshold;
  }
  // Without a sample exactly on the threshold, the test could not tell "above" from "at or above".
  EXPECT_GT(equal, 0);
}

TEST(DemodulateSample, GateOffHoldsThePhaseAndTheDifferenceStaysZero) {
  testing::SideSignal side{0.1, 10000.0, 1000.0, 0.1, 440.0};
  const auto capture = testing::MakeCapture(side, side, 3000);
  DemodBank bank;
  bank.carrierGate = false;
  BlockSettings s{0, 0, 3, 3};
  for (int32_t n = 0; n < 3000; ++n) {
    const SampleResult r = DemodulateSample(bank, 0, n, ReadSample24(&capture[n * 6]), s);
    ASSERT_FALSE(r.phaseMeasured);
    // With the phase held at its starting value of 0 there is no phase step to turn into a
    // difference, so front and rear both equal the sum part.
    ASSERT_EQ(r.diffTerm, 0);
    ASSERT_EQ(r.front, r.rear);
    ASSERT_EQ(bank.channel(0).prevPhase, 0);
  }
}

TEST(DemodulateSample, OscillatorRepeatsEverySixteenFrames) {
  // Frame numbers n and n + 16 mix with the same oscillator entry.
  testing::SideSignal side{0.2, 0.0, 1000.0, 0.0, 440.0};
  const auto capture = testing::MakeCapture(side, side, 400);
  DemodBank a, b;
  BlockSettings s;
  for (int32_t n = 0; n < 400; ++n) {
    const int32_t w = ReadSample24(&capture[n * 6]);
    const SampleResult ra = DemodulateSample(a, 0, n, w, s);
    // The offset of 24000 is a multiple of 16, so both banks mix with the same oscillator entry.
    // Equal results show that the frame number has no other influence on power or front output.
    const SampleResult rb = DemodulateSample(b, 0, n + 16 * 1500, w, s);
    ASSERT_EQ(ra.power, rb.power);
    ASSERT_EQ(ra.front, rb.front);
  }
}

}  // namespace
}  // namespace quadrion
