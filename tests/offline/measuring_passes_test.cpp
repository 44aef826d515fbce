// SPDX-License-Identifier: GPL-2.0-or-later
// The measuring passes' cheaper parts give what the whole chain and the scalar
// meters give: the carrier path alone the chain's carrier measures at every
// vector level, the meters' filter lanes the scalar filters' bits, the terms
// pass on the side threads the measures of one thread; and the read-ahead
// pipeline runs every half's sides once, in order, and lets a failure out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "demod/block_processor.h"
#include "demod/sample24.h"
#include "offline/alignment_pass.h"
#include "offline/band_lanes.h"
#include "offline/carrier_power_pass.h"
#include "offline/read_ahead_pass.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

// Capture frames: a carrier whose level moves through the gate's reach, a
// tone and noise, so that the power passes and fails the threshold.
std::vector<uint8_t> CarrierCapture(int32_t frames, int64_t start) {
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kCaptureFrameBytes);
  std::mt19937 noise(static_cast<uint32_t>(start) + 7);
  std::normal_distribution<double> white(0.0, 2e-3);
  for (int32_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(start + n) / kSampleRate;
    for (int side = 0; side < 2; ++side) {
      const double level = 0.02 * (1.2 + std::sin(2 * std::numbers::pi * (1.5 + side) * t));
      const double v = level * std::cos(2 * std::numbers::pi * (kCarrierHz + 500 * side) * t) +
                       0.2 * std::sin(2 * std::numbers::pi * 440 * t) + white(noise);
      WriteSample24(static_cast<int32_t>(std::lrint(v * 8388607.0)) * 256,
                    &bytes[static_cast<size_t>(n) * kCaptureFrameBytes + side * 3]);
    }
  }
  return bytes;
}

TEST(CarrierPowerPass, GivesTheChainsCarrierMeasuresAtEveryLevel) {
  struct Case {
    int32_t threshold, preGain;
    bool gate, wide;
  };
  const std::vector<int32_t> halves = {kHalfFrames, kHalfFrames, 1001};
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    const auto l = static_cast<SimdLevel>(level);
    for (const Case& c :
         {Case{0, 0, true, false}, Case{20, 0, true, false}, Case{60, 3, true, true},
          Case{20, 8, false, false}, Case{30000, 0, true, false}}) {
      SCOPED_TRACE(testing::Message()
                   << SimdLevelName(l) << " threshold " << c.threshold << " pre-gain " << c.preGain
                   << " gate " << c.gate << " wide " << c.wide);
      ChainOptions chain;
      chain.wide = c.wide;
      const BlockSettings settings{c.threshold, c.preGain, 7, 9};
      DemodBank bank(chain, l);
      bank.carrierGate = c.gate;
      ControlPositions positions;
      positions.threshold = c.threshold;
      positions.preGain = c.preGain;
      const BlockPorts ports{&positions, nullptr, nullptr, nullptr};
      std::vector<uint8_t> playback(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes);
      CarrierPowerPass pass(settings, chain, c.gate, l);
      int64_t start = 0;
      for (const int32_t frames : halves) {
        const std::vector<uint8_t> capture = CarrierCapture(frames, start);
        const BlockResult whole =
            ProcessHalf(bank, 0, capture.data(), playback.data(), ports, frames);
        const BlockResult carrier = pass.Run(capture.data(), frames);
        EXPECT_EQ(carrier.powerSum, whole.powerSum);
        EXPECT_EQ(carrier.sidePowerSum, whole.sidePowerSum);
        EXPECT_EQ(carrier.inputPower, whole.inputPower);
        EXPECT_EQ(carrier.carrierSeen, whole.carrierSeen);
        EXPECT_EQ(carrier.audioWithoutCarrier, whole.audioWithoutCarrier);
        EXPECT_EQ(carrier.lampState, whole.lampState);
        start += frames;
      }
    }
  }
}

TEST(BandLanes, GiveTheScalarFiltersBits) {
  struct Case {
    double lo0, hi0, lo1, hi1;
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<double> sample(-8388608.0, 8388607.0);
  std::vector<double> a(5000), b(5000);
  for (size_t n = 0; n < a.size(); ++n) {
    a[n] = sample(random);
    b[n] = n % 700 < 350 ? 0.0 : sample(random) / 1000;  // silences between bursts
  }
  // Runs of every length the meters hand, the state kept between them.
  const std::vector<int> runs = {1, 7, 512, 1000, 3480};
  for (const Case& c :
       {Case{300, 800, 300, 800}, Case{22000, 38000, 42000, 47500}, Case{0, 15000, 20, 20000}}) {
    BandLimit scalar0(c.lo0, c.hi0), scalar1(c.lo1, c.hi1);
    BandLanes lanes(scalar0, scalar1);
    std::vector<double> out0(a.size()), out1(a.size());
    size_t at = 0;
    for (const int run : runs) {
      lanes.Run(&a[at], &b[at], &out0[at], &out1[at], run);
      at += run;
    }
    ASSERT_EQ(at, a.size());
    for (size_t n = 0; n < a.size(); ++n) {
      const double want0 = scalar0.Process(a[n]), want1 = scalar1.Process(b[n]);
      ASSERT_EQ(std::memcmp(&out0[n], &want0, sizeof(double)), 0) << c.lo0 << " frame " << n;
      ASSERT_EQ(std::memcmp(&out1[n], &want1, sizeof(double)), 0) << c.lo1 << " frame " << n;
    }
  }
}

// The terms pass's halves through the read-ahead pipeline, each side on a
// thread of its own, against the same pass run half by half on one thread.
TEST(AlignmentPass, SidesOnTheirOwnThreadsMeasureAsOneThread) {
  SynthSpec spec;
  spec.seconds = 4;
  spec.pink = {{kLf, -15, 0, 0}, {kRr, -22, 0, 0}};
  spec.dropoutMs = 4;
  Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  std::vector<uint8_t> capture(words.size() * 3);
  for (size_t i = 0; i < words.size(); ++i) WriteSample24(words[i], &capture[3 * i]);

  const BlockSettings settings{20, 0, 0, 0};
  AlignmentPass one(settings, ChainOptions{}, true);
  AlignmentPass two(settings, ChainOptions{}, true);
  std::vector<BlockResult> oneHalves, twoHalves;
  {
    ReadAheadPass pipeline(
        SideThreads::kTwo,
        [&](const uint8_t* c, int32_t frames, int slot) { two.LookAt(c, frames, slot); },
        [&](int side, const uint8_t* c, int32_t frames, int slot) {
          two.RunSide(side, c, frames, slot);
        },
        [&](const uint8_t*, int32_t frames) { twoHalves.push_back(two.FinishHalf(frames)); });
    for (int64_t done = 0; done < synth.frames(); done += kHalfFrames) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(kHalfFrames, synth.frames() - done));
      const uint8_t* half = &capture[static_cast<size_t>(done) * kCaptureFrameBytes];
      std::memcpy(one.capture(), half, static_cast<size_t>(n) * kCaptureFrameBytes);
      oneHalves.push_back(one.Run(n));
      pipeline.Take(half, n);
    }
    pipeline.Finish();
  }
  ASSERT_EQ(oneHalves.size(), twoHalves.size());
  for (size_t h = 0; h < oneHalves.size(); ++h) {
    EXPECT_EQ(oneHalves[h].powerSum, twoHalves[h].powerSum) << "half " << h;
    EXPECT_EQ(oneHalves[h].sumLevel, twoHalves[h].sumLevel) << "half " << h;
    EXPECT_EQ(oneHalves[h].diffLevel, twoHalves[h].diffLevel) << "half " << h;
  }
  const auto a = one.Estimates(), b = two.Estimates();
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(a[side].delay, b[side].delay);
    EXPECT_EQ(a[side].confidence, b[side].confidence);
    EXPECT_EQ(a[side].spread, b[side].spread);
    EXPECT_EQ(one.separation(side).Ratio(), two.separation(side).Ratio());
    EXPECT_EQ(one.separation(side).leftOut(), two.separation(side).leftOut());
  }
  EXPECT_GT(one.separation(0).leftOut(), 0);  // the drop-outs were left out
  EXPECT_GT(a[0].spread, 0);                  // the fit ran to its end
}

// What the tool's shared terms pass relies on: the alignment over the end of
// a longer pass, on a chain that has run since the pass's start, is the one
// a fresh chain started there gives, to the hundredth it is rounded to.
TEST(AlignmentPass, AlignedOverPartOfAPassAsAFreshPassOverThatPart) {
  SynthSpec spec;
  spec.seconds = 12;
  spec.pink = {
      {kLf, -15, 20, 2500}, {kLr, -15, 2500, 20000}, {kRf, -15, 2500, 20000}, {kRr, -15, 20, 2500}};
  Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  const int64_t from = 4 * kSampleRate;
  const BlockSettings settings{20, 0, 0, 0};
  AlignmentPass along(settings, ChainOptions{}, true);
  along.AlignOver(from + kSettleFrames, synth.frames());
  AlignmentPass fresh(settings, ChainOptions{}, true, {false, true});
  for (int64_t done = 0; done < synth.frames(); done += kHalfFrames) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kHalfFrames, synth.frames() - done));
    along.RunWords(&words[2 * done], n);
    if (done >= from) fresh.RunWords(&words[2 * done], n);
  }
  const auto a = along.Estimates(), b = fresh.Estimates();
  for (int side = 0; side < 2; ++side) {
    ASSERT_TRUE(a[side].delay.has_value()) << AlignmentDoubtText(a[side].doubt);
    EXPECT_EQ(a[side].delay, b[side].delay) << "side " << side;
  }
}

TEST(ReadAheadPass, RunsEverySideOfEveryHalfOnceInOrderAndLetsAFailureOut) {
  for (const SideThreads threads : {SideThreads::kOne, SideThreads::kTwo}) {
    std::vector<uint8_t> half(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
    std::array<std::vector<int>, 2> seen;  // the first byte of each half a side ran
    std::vector<int32_t> ended;
    {
      std::vector<int> looked;  // the first byte of each half looked at, and its slot
      ReadAheadPass pass(
          threads,
          [&](const uint8_t* c, int32_t, int slot) {
            looked.push_back(c[0]);
            looked.push_back(slot);
          },
          [&](int side, const uint8_t* c, int32_t, int slot) {
            seen[side].push_back(c[0]);
            seen[side].push_back(slot);
          },
          [&](const uint8_t* c, int32_t frames) {
            EXPECT_EQ(c[0], static_cast<int>(ended.size()));
            ended.push_back(frames);
          });
      for (int h = 0; h < 3; ++h) {
        half[0] = static_cast<uint8_t>(h);
        pass.Take(half.data(), h == 2 ? 100 : kHalfFrames);
      }
      pass.Finish();
      // Halves 0, 1, 2 in slots 0, 1, 0.
      EXPECT_EQ(looked, (std::vector<int>{0, 0, 1, 1, 2, 0}));
    }
    EXPECT_EQ(seen[0], (std::vector<int>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(seen[1], (std::vector<int>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(ended, (std::vector<int32_t>{kHalfFrames, kHalfFrames, 100}));

    // A side that throws: its error comes out when the pass next waits, and
    // the pass can still be destroyed while a half runs.
    ReadAheadPass failing(
        threads, {},
        [&](int side, const uint8_t* c, int32_t, int) {
          if (side == 1 && c[0] == 1) throw std::runtime_error("side 1");
        },
        [](const uint8_t*, int32_t) {});
    half[0] = 0;
    failing.Take(half.data(), 10);
    half[0] = 1;
    failing.Take(half.data(), 10);
    EXPECT_THROW(failing.Finish(), std::runtime_error);
    half[0] = 2;
    failing.Take(half.data(), 10);
  }
}

}  // namespace
}  // namespace quadrion::offline
