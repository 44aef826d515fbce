// SPDX-License-Identifier: GPL-2.0-or-later
// A side's stages as blocks: the span form of each gives the bits of its
// per-sample form, and Reset() brings a side back to the chain it was built.
#include "demod/side_chain.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

#include "demod/block_processor.h"
#include "demod/demod_bank.h"
#include "fm_signal.h"
#include "half_equivalence.h"

namespace quadrion {
namespace {

// Checks a side's stages alone and as whole chains, once for each level CpuLevels() returns.
// Single stages are built twice from one recipe and fed the same random samples in two ways, so
// their outputs must agree bit for bit. Whole banks are run on synthetic captures to compare a
// reset side with a new one, and the saturation counts of chunked and per-sample processing. In
// each test the two objects compared have their own state and must see the same input in the same
// order.
class SideChainAtLevel : public ::testing::TestWithParam<SimdLevel> {};

// Two copies of a stage, one fed sample by sample, the other by spans of every
// length the kernels split into (in place for odd spans), from a state that
// has run: the same outputs.
template <class Stage, class Make>
void ExpectSpanFormMatches(const char* name, Make make, int bits) {
  SCOPED_TRACE(name);
  // Both stages live through every length and both runs, so each span starts from the history the
  // last one left. In the second run even length 1 follows a span of 1000.
  Stage single = make(), block = make();
  std::mt19937 rng(17);
  const int lengths[] = {1, 2, 7, 50, 51, 256, 513, 1000};
  for (int run = 0; run < 2; ++run) {
    for (int length : lengths) {
      std::vector<int32_t> in(length), out(length), want(length);
      // The arithmetic shift keeps the sign: 15 bits shift by 17 and give -16384 to 16383, 32 bits
      // shift by 0 and give the full range. bits must be at least 1, since a shift by 32 is
      // undefined.
      for (auto& v : in) v = static_cast<int32_t>(rng()) >> (32 - bits);
      for (int n = 0; n < length; ++n) want[n] = single.Process(in[n]);
      // Lengths 1, 7, 51 and 513 use one buffer as source and destination, which catches a kernel
      // that overwrites input it has yet to read.
      if (length % 2 == 1) {
        out = in;
        block.Process(std::span<const int32_t>(out), std::span<int32_t>(out));
      } else {
        block.Process(std::span<const int32_t>(in), std::span<int32_t>(out));
      }
      // A failed ASSERT leaves only this helper, so the caller still checks its remaining stages.
      ASSERT_EQ(out, want) << "length " << length;
    }
  }
}

TEST_P(SideChainAtLevel, EachStagesSpanFormGivesItsPerSampleBits) {
  const SimdLevel level = GetParam();
  // Declared before the stages so that the coefficient tables they are given by pointer outlive
  // them.
  const DemodBank bank(ChainOptions{}, level);
  ExpectSpanFormMatches<FirStage>(
      "band-pass, 15-bit inputs", [&] { return FirStage(bank.qBpf30k.data(), level); }, 15);
  ExpectSpanFormMatches<FirStage>(
      "low-pass, full-width inputs", [&] { return FirStage(bank.qLpfAudio.data(), level); }, 32);
  ExpectSpanFormMatches<EqualiserStage>(
      "equaliser", [&] { return EqualiserStage(bank.qEq.data(), 8); }, 16);
  ExpectSpanFormMatches<HighPassStage>(
      "high-pass", [&] { return HighPassStage(bank.qHpf.data()); }, 16);
  ExpectSpanFormMatches<DelayStage>(
      "delay line", [] { return DelayStage(44); }, 32);
  ExpectSpanFormMatches<FractionStage>(
      "fractional delay",
      [&] {
        return FractionStage({0, 32, 0.48}, level);
      },
      32);
  ExpectSpanFormMatches<FractionStage>(
      "no fraction", [&] { return FractionStage({}, level); }, 32);
}

// A bank that has demodulated two halves, then had both sides reset, gives
// what a new bank gives on the next half: bytes, measurements and phase.
TEST_P(SideChainAtLevel, ResetSidesGiveTheBytesOfNewOnes) {
  const SimdLevel level = GetParam();
  const ChainOptions chains[] = {
      {}, {{50.48, 7.25}}, {{51, 51}, true}, {{50.5, 44}, true, {DiffEq::kDocumented}}};
  const testing::SideSignal left{0.05, 8000.0, 1000.0, 0.1, 440.0};
  const testing::SideSignal right{0.03, 5000.0, 700.0, 0.2, 300.0};
  constexpr int32_t kFrames = 3000;
  ControlPositions positions;
  positions.threshold = 10;
  positions.preGain = 2;
  positions.sepL = 30;
  positions.sepR = 70;
  const BlockPorts ports{&positions, nullptr, nullptr};
  using Process =
      BlockResult (*)(DemodBank&, int, const uint8_t*, uint8_t*, const BlockPorts&, int32_t);
  const Process processes[] = {ProcessHalf, ProcessHalfPerSample};
  for (const ChainOptions& chain : chains) {
    for (const Process process : processes) {
      SCOPED_TRACE(::testing::Message() << "sum delays " << chain.sumDelay[0] << ", "
                                        << chain.sumDelay[1] << (chain.wide ? ", wide" : "")
                                        << (process == ProcessHalf ? ", chunks" : ", per sample"));
      DemodBank used(chain, level), fresh(chain, level);
      std::vector<uint8_t> playback(kFrames * kPlaybackFrameBytes);
      // The two warm-up halves pass 977 and 1954 as the last capture argument, unlike the compared
      // half, which leaves it at its default.
      for (int h = 1; h <= 2; ++h) {
        const std::vector<uint8_t> capture = testing::MakeCapture(left, right, kFrames, h * 977);
        process(used, 0, capture.data(), playback.data(), ports, kFrames);
      }
      // Without a nonzero phase here, the check for zero after Reset() would prove nothing.
      ASSERT_NE(used.channel(0).prevPhase, 0);
      used.channel(0).Reset();
      used.channel(1).Reset();
      EXPECT_EQ(used.channel(0).prevPhase, 0);
      const std::vector<uint8_t> capture = testing::MakeCapture(left, right, kFrames);
      std::vector<uint8_t> want(playback.size());
      // The used bank overwrites its warm-up playback, so the buffer holds only the compared half
      // when it is set against want.
      const BlockResult a = process(used, 0, capture.data(), playback.data(), ports, kFrames);
      const BlockResult b = process(fresh, 0, capture.data(), want.data(), ports, kFrames);
      EXPECT_EQ(playback, want);
      EXPECT_EQ(a.gaugeLevels, b.gaugeLevels);
      EXPECT_EQ(a.sumLevel, b.sumLevel);
      EXPECT_EQ(a.diffLevel, b.diffLevel);
      EXPECT_EQ(a.powerSum, b.powerSum);
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(used.channel(ch).prevPhase, fresh.channel(ch).prevPhase) << ch;
      }
    }
  }
}

// A saturating matrix holds as many words in the chunks as sample by sample.
TEST_P(SideChainAtLevel, SaturatedWordsAreCountedAlike) {
  for (const testing::Case& c : testing::EquivalenceCases()) {
    if (!c.chain.saturate) continue;
    SCOPED_TRACE(c.name);
    // The per-sample bank takes the default level whatever the parameter, so every level's chunks
    // are held to the same reference.
    DemodBank chunks(c.chain, GetParam()), samples(c.chain);
    ControlPositions positions;
    testing::SetPositions(positions, c);
    const BlockPorts ports{&positions, nullptr, nullptr};
    std::vector<uint8_t> playback(static_cast<size_t>(c.frames) * kPlaybackFrameBytes);
    for (int h = 0; h < c.halves; ++h) {
      const std::vector<uint8_t> capture = c.capture(h, c.frames);
      // Both calls write to the same playback buffer because only the counters are compared here.
      ProcessHalf(chunks, 0, capture.data(), playback.data(), ports, c.frames);
      ProcessHalfPerSample(samples, 0, capture.data(), playback.data(), ports, c.frames);
    }
    for (int ch = 0; ch < 2; ++ch) {
      // At least one of the two counters must have moved on each side, or the equality below could
      // pass as zero against zero.
      EXPECT_GT(chunks.channel(ch).clipped[0] + chunks.channel(ch).clipped[1], 0) << ch;
      EXPECT_EQ(chunks.channel(ch).clipped, samples.channel(ch).clipped) << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SideChainAtLevel, ::testing::ValuesIn(testing::CpuLevels()),
                         [](const auto& info) { return std::string(SimdLevelName(info.param)); });

}  // namespace
}  // namespace quadrion
