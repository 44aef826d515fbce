// SPDX-License-Identifier: GPL-2.0-or-later
// The chain in its own terms: a tone cut on one channel of a record comes out
// on that channel's output, its partner on the same side gets what the
// chain's separation leaves, and the other side gets nothing. The record is
// the offline synthesiser's, cut at its nominal separation.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "demod/alignment_run.h"
#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "offline/frame_half.h"
#include "offline/measure.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

constexpr double kToneDb = -10.0;
constexpr double kWordFullScale = 2147483648.0;
// The four-channel words are front left, front right, rear left, rear right.
constexpr std::array<int, 4> kWordOfChannel = {0, 2, 1, 3};

// The level (dBFS) of each output, in channel order, for a 1 kHz tone on `channel`.
std::array<double, 4> OutputLevels(int channel, double sumDelay) {
  SynthSpec spec;
  spec.seconds = kToneSeconds;
  spec.components = {{channel, 1000, 1000, kToneDb}};
  Synthesiser synth(spec);
  ChainOptions chain;
  chain.sumDelay = {sumDelay, sumDelay};
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({chain});
  BlockSettings settings;
  settings.sepL = kNominalSeparation;
  settings.sepR = kNominalSeparation;
  FrameHalf half;
  std::vector<int32_t> in(static_cast<size_t>(kHalfFrames) * 2);
  std::vector<int32_t> out(static_cast<size_t>(kHalfFrames) * 4);
  std::array<std::vector<double>, 4> kept;
  const auto from = static_cast<int64_t>(kAnalysisStart * kSampleRate);
  int64_t n = 0;
  while (const int32_t made = synth.Generate(in.data(), kHalfFrames)) {
    half.DecodeWords(*decoder, in.data(), made, out.data(), settings);
    for (int32_t i = 0; i < made; ++i, ++n) {
      if (n < from) continue;
      for (int c = 0; c < 4; ++c) kept[c].push_back(out[4 * i + kWordOfChannel[c]]);
    }
  }
  std::array<double, 4> levels{};
  for (int c = 0; c < 4; ++c) levels[c] = ToneLevelDb(kept[c], 1000, kWordFullScale);
  return levels;
}

// Measured: -24.7 dBFS wanted, the partner 13.3 dB down with the specified
// sum delay (the sum path 6.5 samples early) and 52 dB down once aligned; the
// other side below -139 dBFS.
TEST(ToneSeparation, AToneComesOutOnItsOwnOutputWithTheChainsSeparation) {
  struct Case {
    double sumDelay;
    double minPartnerDb, maxPartnerDb;
  };
  for (const Case& c : {Case{kSumDelayLength, 12.0, 15.0}, Case{kAlignedSumDelay, 45.0, 200.0}}) {
    for (int channel : {kLf, kLr, kRf, kRr}) {
      SCOPED_TRACE(testing::Message()
                   << "sum delay " << c.sumDelay << ", tone on " << kChannelNames[channel]);
      const std::array<double, 4> level = OutputLevels(channel, c.sumDelay);
      const int partner = channel ^ 1;  // the other output of the same side
      EXPECT_NEAR(level[channel], -24.7, 1.0);
      EXPECT_GE(level[channel] - level[partner], c.minPartnerDb);
      EXPECT_LE(level[channel] - level[partner], c.maxPartnerDb);
      for (int other : {channel ^ 2, channel ^ 3}) EXPECT_LT(level[other], -100.0);
    }
  }
}

}  // namespace
}  // namespace quadrion::offline
