// SPDX-License-Identifier: GPL-2.0-or-later
// The separation measured from programme: whatever the front-to-rear mix,
// within 1 % of the balance a channel alone gives, where the window's Auto
// (the whole band's levels) is thrown by the difference path's narrower band;
// and on the test tone Auto is made for, the same position as Auto.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "offline/alignment_pass.h"
#include "offline/frame_half.h"
#include "offline/run_measurement.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

struct Found {
  std::array<std::optional<double>, 2> ratio;
  std::array<int64_t, 2> leftOut{};  // frames the meters left out
  std::array<std::optional<int32_t>, 2> position;
  std::array<std::optional<int32_t>, 2> windowAuto;  // the Auto buttons over the same signal
  std::array<bool, 2> pannedOnly{};
};

// Clicks as a worn record has them: 3 samples at half scale on both walls.
void Click(std::vector<int32_t>& words, int64_t firstFrame, int32_t made, double perSecond) {
  if (perSecond <= 0) return;
  const auto every = static_cast<int64_t>(kSampleRate / perSecond);
  for (int32_t i = 0; i < made; ++i) {
    if ((firstFrame + i) % every >= 3) continue;
    words[2 * i] = words[2 * i + 1] = 0x3FFFFF00;
  }
}

Found Measure(const SynthSpec& spec, double clicksPerSecond = 0) {
  Synthesiser synth(spec);
  AlignmentPass pass(BlockSettings{}, ChainOptions{}, true);
  std::vector<int32_t> words(static_cast<size_t>(kHalfFrames) * 2);
  RunMeasurement window;
  int64_t frames = 0;
  while (const int32_t made = synth.Generate(words.data(), kHalfFrames)) {
    Click(words, frames + kSampleRate / 3, made, clicksPerSecond);
    pass.RunWords(words.data(), made);
    frames += made;
  }
  // The window's levels come from the chain as it runs, sum delay and all.
  Synthesiser again(spec);
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({});
  FrameHalf half;
  std::vector<int32_t> out(static_cast<size_t>(kHalfFrames) * 4);
  while (const int32_t made = again.Generate(words.data(), kHalfFrames)) {
    window.Add(half.DecodeWords(*decoder, words.data(), made, out.data(), {}), made);
  }
  Found f;
  for (int side = 0; side < 2; ++side) {
    f.ratio[side] = pass.separation(side).Ratio();
    f.leftOut[side] = pass.separation(side).leftOut();
    f.position[side] = pass.separation(side).Position();
    f.windowAuto[side] = window.AutoSeparation(side);
    f.pannedOnly[side] = pass.separation(side).PannedOnly();
  }
  return f;
}

SynthSpec Programme(std::vector<Component> tones, std::vector<PinkComponent> pink) {
  SynthSpec spec;
  spec.seconds = 10;
  spec.components = std::move(tones);
  spec.pink = std::move(pink);
  return spec;
}

TEST(SeparationOnProgramme, GivesTheBalanceWhateverTheMix) {
  // The balance: the ratio of a channel alone, at 1 kHz (the synth is cut to balance at 12).
  const Found tone = Measure(Programme({{kLf, 1000, 1000, -10}, {kRr, 1000, 1000, -10}}, {}));
  ASSERT_TRUE(tone.ratio[0] && tone.ratio[1]);
  const double balance = *tone.ratio[0];
  EXPECT_NEAR(*tone.ratio[1], balance, 0.001 * balance);
  // The test tone gives what the window's Auto gives.
  EXPECT_EQ(tone.position[0], tone.windowAuto[0]);
  EXPECT_EQ(tone.position[1], tone.windowAuto[1]);
  EXPECT_EQ(tone.position[0], kNominalSeparation);
  // A test tone is a channel alone, not a held pan, though its ratio holds too.
  EXPECT_FALSE(tone.pannedOnly[0] || tone.pannedOnly[1]);

  struct Case {
    const char* name;
    SynthSpec spec;
  };
  const Case cases[] = {
      {"pink noise on all four, the rear 10 dB down",
       Programme({}, {{kLf, -20}, {kLr, -30}, {kRf, -20}, {kRr, -30}})},
      {"front below 2.5 kHz, rear above (the right side the other way)",
       Programme({}, {{kLf, -20, 20, 2500},
                      {kLr, -20, 2500, 15000},
                      {kRf, -20, 2500, 15000},
                      {kRr, -20, 20, 2500}})},
      {"a multi-tone passage on all four", Programme({{kLf, 220, 220, -16},
                                                      {kLr, 330, 330, -18},
                                                      {kLf, 1250, 1250, -20},
                                                      {kLr, 2700, 2700, -22},
                                                      {kRf, 440, 440, -16},
                                                      {kRr, 660, 660, -18},
                                                      {kRf, 1800, 1800, -20},
                                                      {kRr, 3900, 3900, -24}},
                                                     {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found f = Measure(c.spec);
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(f.ratio[side]);
      EXPECT_NEAR(*f.ratio[side], balance, 0.01 * balance) << "side " << side;
      EXPECT_EQ(f.position[side], kNominalSeparation) << "side " << side;
      EXPECT_FALSE(f.pannedOnly[side]) << "side " << side;
    }
  }
}

TEST(SeparationOnProgramme, DropoutsAndClicksLeaveTheBalanceAlone) {
  const auto programme = [](double dropoutMs, std::optional<double> noiseDb = std::nullopt) {
    // Programme as a record holds it: nothing above 16 kHz but the carrier.
    SynthSpec spec = Programme({}, {{kLf, -20, 20, 16000},
                                    {kLr, -20, 20, 16000},
                                    {kRf, -20, 20, 16000},
                                    {kRr, -20, 20, 16000}});
    spec.dropoutMs = dropoutMs;
    spec.noiseDb = noiseDb;
    return spec;
  };
  // Clean programme, even loud, noisy or with a weak carrier, loses nothing.
  SynthSpec loud = Programme({{kLf, 8000, 8000, -6}}, {{kLf, -10}, {kLr, -10}, {kRf, -10}});
  loud.noiseDb = -50;
  SynthSpec weak = programme(0, -60);
  weak.carrierDb = -40;
  for (const SynthSpec& spec : {programme(0), loud, weak}) {
    const Found f = Measure(spec);
    EXPECT_EQ(f.leftOut[0], 0);
    EXPECT_EQ(f.leftOut[1], 0);
  }

  // Each against the same programme without faults (before, 1 ms of drop-out
  // a second gave 14, 20 ms 38, twenty clicks a second 10).
  const Found clean = Measure(programme(0));
  const Found noisy = Measure(programme(0, -50));
  struct Case {
    const char* name;
    SynthSpec spec;
    double clicksPerSecond;
    const Found& clean;
  };
  const Case cases[] = {
      {"1 ms of drop-out a second", programme(1), 0, clean},
      {"5 ms of drop-out a second", programme(5), 0, clean},
      {"20 ms of drop-out a second", programme(20), 0, clean},
      {"20 ms of drop-out a second in noise", programme(20, -50), 0, noisy},
      {"a click a second", programme(0), 1, clean},
      {"twenty clicks a second", programme(0), 20, clean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Found f = Measure(c.spec, c.clicksPerSecond);
    const Found& clean = c.clean;
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(f.ratio[side] && clean.ratio[side]);
      EXPECT_NEAR(*f.ratio[side], *clean.ratio[side], 0.015 * *clean.ratio[side])
          << "side " << side;
      EXPECT_GT(f.leftOut[side], 0);
    }
  }
}

// One source per side panned slowly between front and rear: the band's power
// ratio reads it 35 % low (front and rear share the source), the windows where
// the pan reaches front or rear give the balance.
TEST(SeparationOnProgramme, APannedSourceGivesTheBalanceWhereThePanReachesFrontOrRear) {
  SynthSpec spec;
  spec.seconds = 20;
  spec.panned = {{0, -20, 0, 1, 0.1}, {1, -20, 0, 1, 0.13}};
  const Found f = Measure(spec);
  for (int side = 0; side < 2; ++side) {
    ASSERT_TRUE(f.ratio[side]);
    EXPECT_NEAR(*f.ratio[side], kNominalSeparation, 0.03 * kNominalSeparation) << side;
    EXPECT_FALSE(f.pannedOnly[side]) << side;
  }
}

// A source held at one pan position: front and rear one signal at one ratio
// everywhere, which gives balance x (f - r) / (f + r) and cannot tell the
// balance. Towards the front or the rear, loud or quiet, it is recognised
// (the left side of the case where the front plays alone below 2.5 kHz, like
// it in the compared band, is not: see above).
TEST(SeparationOnProgramme, ASourceHeldAtOnePanPositionCannotTellTheBalance) {
  SynthSpec spec;
  spec.seconds = 6;
  spec.panned = {{0, -20, 0.25, 0.25, 0}, {1, -35, 0.85, 0.85, 0}};
  const Found f = Measure(spec);
  for (int side = 0; side < 2; ++side) {
    ASSERT_TRUE(f.ratio[side]);
    EXPECT_LT(*f.ratio[side], 0.7 * kNominalSeparation) << side;
    EXPECT_TRUE(f.pannedOnly[side]) << side;
  }
}

TEST(SeparationOnProgramme, NoneWithoutSumSignalInItsBand) {
  // Silence on the left; on the right only a tone far above the compared band.
  const Found f = Measure(Programme({{kRf, 12000, 12000, -10}}, {}));
  EXPECT_EQ(f.ratio[0], std::nullopt);
  EXPECT_EQ(f.position[1], std::nullopt);
}

}  // namespace
}  // namespace quadrion::offline
