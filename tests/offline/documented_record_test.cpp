// SPDX-License-Identifier: GPL-2.0-or-later
// Records cut as the disc format is described: the synthesiser's compressor
// against the published figures, the chain's expander against the
// compressor, and a tone on one channel of such a record through the chain
// with each difference path.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "demod/alignment_run.h"
#include "demod/demod_bank.h"
#include "dsp/difference_model.h"
#include "dsp/shelf_expander.h"
#include "dsp/transition_deemphasis.h"
#include "offline/frame_half.h"
#include "offline/measure.h"
#include "offline/shelf_compressor.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

constexpr double kRate = kSampleRate;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The compressor's steady boost (dB) on a tone at `dbReRef`.
double CompressorBoostDb(double hz, double dbReRef) {
  ShelfCompressor c(1.0, kDefaultAttackMs, kDefaultReleaseMs, kRate);
  const double a = std::pow(10.0, dbReRef / 20);
  std::complex<double> in, out;
  for (int n = 0; n < 96000; ++n) {
    const double x = a * std::sin(kTwoPi * hz * n / kRate);
    const double y = c.Process(x);
    if (n < 48000) continue;
    const std::complex<double> turn = std::polar(1.0, -kTwoPi * hz * n / kRate);
    in += x * turn;
    out += y * turn;
  }
  return 20 * std::log10(std::abs(out) / std::abs(in));
}

// The published encode figures of the tape system the disc's compander is
// described as compatible with; the model is fitted to them.
TEST(ShelfCompressor, FollowsThePublishedSingleToneFigures) {
  struct Point {
    double hz, dbReRef, boostDb;
  };
  for (const Point& p : {Point{1300, -20, 4.3}, Point{2500, -20, 4.1}, Point{3000, -30, 8.8},
                         Point{5000, -30, 8.2}, Point{10000, -40, 10.4}, Point{10000, 0, 0.5}}) {
    EXPECT_NEAR(CompressorBoostDb(p.hz, p.dbReRef), p.boostDb, 1.6)
        << p.hz << " Hz, " << p.dbReRef << " dB";
  }
  // Nothing below the shelf; the whole boost from about 4 kHz at low level.
  EXPECT_LT(CompressorBoostDb(200, -60), 0.6);
  EXPECT_NEAR(CompressorBoostDb(8000, -60), kShelfBoostDb, 0.5);
}

// The compressor in the chain's units (the de-emphasis' output), rounded as
// the chain holds them, then the expander: the difference comes back to the
// rounding through level steps up and down, at the default time constants
// and at fast ones.
TEST(ShelfExpander, UndoesTheCompressorThroughLevelSteps) {
  struct Times {
    double attackMs, releaseMs;
  };
  for (const Times& t : {Times{kDefaultAttackMs, kDefaultReleaseMs}, Times{0.05, 3.0}}) {
    const double ref = kTransitionGain * PhaseUnitsPerSample(kDefaultReferenceHz, kRate) *
                       (1 << kTransitionOutBits);
    ShelfCompressor compressor(ref, t.attackMs, t.releaseMs, kRate);
    ShelfExpander expander(DesignExpander(kDefaultReferenceHz, t.attackMs, t.releaseMs, kRate));
    double worst = 0;
    int n = 0;
    for (const double db : {-50.0, -10.0, -35.0, 0.0, -60.0, -20.0}) {
      for (int k = 0; k < 9600; ++k, ++n) {
        const double x =
            ref * std::pow(10.0, db / 20) *
            (std::sin(kTwoPi * 3000 * n / kRate) + 0.5 * std::sin(kTwoPi * 230 * n / kRate));
        const auto y = static_cast<int32_t>(std::lround(compressor.Process(x)));
        worst = std::max(worst, std::abs(expander.process(y) - x));
      }
    }
    // Measured: at most 7e-6 of the reference, in the attack after a step to 0 dB
    // (-100 dB re that signal); an envelope kept in whole Q12 units gave 7e-4.
    EXPECT_LT(worst / ref, 2e-5) << t.attackMs << " / " << t.releaseMs;
  }
}

// The test record's layout and levels: 0 dB re the default reference is a
// full-scale tone; a reference half as deep puts every band 6 dB lower.
TEST(TestRecord, BandsOneChannelOneToneOneLevelAtATime) {
  SynthSpec spec;
  const double end = AddTestRecord({-10, -30}, 0.5, 2.0, spec);
  EXPECT_DOUBLE_EQ(end, 2.0 + 2 * 4 * kTestRecordHz.size() * 0.5);
  ASSERT_EQ(spec.components.size(), 2 * 4 * kTestRecordHz.size());
  const Component& first = spec.components[0];
  EXPECT_EQ(first.channel, kLf);
  EXPECT_EQ(first.fromHz, kTestRecordHz[0]);
  EXPECT_NEAR(first.dbfs, -10.0, 1e-9);
  EXPECT_DOUBLE_EQ(first.start, 2.0);
  const Component& last = spec.components.back();
  EXPECT_EQ(last.channel, kRr);
  EXPECT_EQ(last.fromHz, kTestRecordHz.back());
  EXPECT_NEAR(last.dbfs, -30.0, 1e-9);
  spec.cut.referenceHz = kDefaultReferenceHz / 2;
  EXPECT_NEAR(ReferenceDbfs(spec, -10), -10 - 20 * std::log10(2.0), 1e-9);
}

constexpr double kWordFullScale = 2147483648.0;
constexpr std::array<int, 4> kWordOfChannel = {0, 2, 1, 3};

struct ToneResult {
  double separationDb;  // the partner's level re the wanted output's
  double levelDb;       // the wanted output's level, dBFS
};

// A tone on lf of a documented record, at `dbReRef`, through the chain at
// the nominal separation and the aligned sum delay.
ToneResult LfTone(double hz, double dbReRef, DiffEq eq) {
  SynthSpec spec;
  spec.seconds = kToneSeconds;
  spec.format = RecordFormat::kDocumented;
  spec.components = {{kLf, hz, hz, ReferenceDbfs(spec, dbReRef)}};
  Synthesiser synth(spec);
  ChainOptions chain;
  chain.sumDelay = {kAlignedSumDelay, kAlignedSumDelay};
  chain.wide = true;
  chain.diffPath.eq = eq;
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({chain});
  BlockSettings settings;
  settings.threshold = 10;
  settings.sepL = settings.sepR = kNominalSeparation;
  FrameHalf half;
  std::vector<int32_t> in(static_cast<size_t>(kHalfFrames) * 2);
  std::vector<int32_t> out(static_cast<size_t>(kHalfFrames) * 4);
  std::array<std::vector<double>, 2> kept;
  const auto from = static_cast<int64_t>(kAnalysisStart * kSampleRate);
  int64_t n = 0;
  while (const int32_t made = synth.Generate(in.data(), kHalfFrames)) {
    half.DecodeWords(*decoder, in.data(), made, out.data(), settings);
    for (int32_t i = 0; i < made; ++i, ++n) {
      if (n < from) continue;
      kept[0].push_back(out[4 * i + kWordOfChannel[kLf]]);
      kept[1].push_back(out[4 * i + kWordOfChannel[kLr]]);
    }
  }
  const double wanted = ToneLevelDb(kept[0], hz, kWordFullScale);
  return {wanted - ToneLevelDb(kept[1], hz, kWordFullScale), wanted};
}

// The documented path separates what the playback curve cannot, and the
// wanted output has the level it has on a record cut for the playback curve
// (a channel alone at the nominal separation: -14.5 dB re its content).
TEST(DocumentedPath, SeparatesAToneOfADocumentedRecord) {
  struct Case {
    double hz, dbReRef, minDocumented, maxSpecified;
  };
  for (const Case& c : {Case{100, -10, 45, 10}, Case{1000, -30, 40, 15}, Case{5000, -30, 35, 12}}) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.dbReRef << " dB re reference");
    const ToneResult documented = LfTone(c.hz, c.dbReRef, DiffEq::kDocumented);
    EXPECT_GT(documented.separationDb, c.minDocumented);
    EXPECT_NEAR(documented.levelDb, c.dbReRef - 14.54, 0.6);
    EXPECT_LT(LfTone(c.hz, c.dbReRef, DiffEq::kSpecified).separationDb, c.maxSpecified);
  }
}

}  // namespace
}  // namespace quadrion::offline
