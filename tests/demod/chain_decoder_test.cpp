// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder on planar words against ProcessHalf on the device's frames: the
// same samples and measurements at every vector level, on one thread and two,
// for the equivalence cases (their signals, positions and chain options) over
// halves of several lengths; no allocation once built; bad arguments refused;
// a reset decoder as a fresh one.
#include "demod/chain_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "demod/block_processor.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "half_equivalence.h"

namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

// Counts the allocations of the whole binary; the tests below look at the
// count around the calls they check. GCC takes the replaced pair, inlined into
// the library's own deallocations, for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace quadrion {
namespace {

using testing::Case;

DecoderOptions OptionsOf(const Case& c, bool twoThreads, SimdLevel level) {
  return {c.chain, c.gate, twoThreads ? SideThreads::kTwo : SideThreads::kOne, level};
}

// The planar words of capture frames, with noise in bits 0 to 7 that the
// demodulator must ignore as the frames do.
void Planar(const std::vector<uint8_t>& capture, std::mt19937& rng, std::vector<int32_t>& left,
            std::vector<int32_t>& right) {
  const size_t frames = capture.size() / kCaptureFrameBytes;
  left.resize(frames);
  right.resize(frames);
  for (size_t n = 0; n < frames; ++n) {
    left[n] = ReadSample24(&capture[n * kCaptureFrameBytes]) | static_cast<int32_t>(rng() & 0xFF);
    right[n] =
        ReadSample24(&capture[n * kCaptureFrameBytes + 3]) | static_cast<int32_t>(rng() & 0xFF);
  }
}

class OfflineEquivalence : public ::testing::TestWithParam<std::tuple<Case, SimdLevel, bool>> {};

TEST_P(OfflineEquivalence, SameSamplesAndMeasurementsAsProcessHalf) {
  const auto& [c, level, twoThreads] = GetParam();
  ChainDecoder offline(OptionsOf(c, twoThreads, level));
  ASSERT_EQ(offline.bank().level(), level);
  const BlockSettings settings = testing::SettingsOf(c);
  DemodBank bank(c.chain, level);
  bank.carrierGate = c.gate;
  ControlPositions positions;
  testing::SetPositions(positions, c);
  const BlockPorts ports{&positions, nullptr, nullptr};
  std::mt19937 rng(5);
  // The case's own half length, then lengths around the chunk size and a full half.
  std::vector<int32_t> lengths{c.frames, 1, 255, 257, kHalfFrames, 1000};
  for (size_t h = 0; h < lengths.size(); ++h) {
    const int32_t frames = lengths[h];
    SCOPED_TRACE("half " + std::to_string(h) + " of " + std::to_string(frames) + " frames");
    const std::vector<uint8_t> capture = c.capture(static_cast<int>(h), frames);
    std::vector<uint8_t> playback(static_cast<size_t>(frames) * kPlaybackFrameBytes);
    const BlockResult want = ProcessHalf(bank, 0, capture.data(), playback.data(), ports, frames);

    std::vector<int32_t> left, right;
    Planar(capture, rng, left, right);
    // Words past the half must be left alone.
    std::vector<int32_t> outs[4];
    for (auto& o : outs) o.assign(frames + 2, 0x5A5A5A5A);
    const HalfResult got =
        offline.DecodePlanar(left, right, {outs[0], outs[1], outs[2], outs[3]}, settings);
    for (int32_t n = 0; n < frames; ++n) {
      const uint8_t* p = &playback[static_cast<size_t>(n) * kPlaybackFrameBytes];
      // Playback frames: front left, front right, rear left, rear right.
      for (int o = 0; o < 4; ++o) {
        ASSERT_EQ(outs[o][n], ReadSample24(p + 3 * o)) << "output " << o << ", frame " << n;
      }
    }
    for (auto& o : outs) ASSERT_EQ(o[frames], 0x5A5A5A5A);
    EXPECT_EQ(got, static_cast<const HalfResult&>(want));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineEquivalence,
                         ::testing::Combine(::testing::ValuesIn(testing::EquivalenceCases()),
                                            ::testing::ValuesIn(testing::CpuLevels()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return testing::CaseLevelName(std::get<0>(info.param),
                                                         std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "_TwoThreads" : "");
                         });

TEST(ChainDecoder, AllocatesNothingPerHalf) {
  for (const bool twoThreads : {false, true}) {
    DecoderOptions options;
    options.chain.sumDelay = {50.48, 7.25};  // the fractional filters too
    options.threads = twoThreads ? SideThreads::kTwo : SideThreads::kOne;
    const std::unique_ptr<HalfDecoder> offline = MakeDecoder(options);
    const BlockSettings settings{10, 2, 30, 70};
    std::vector<uint8_t> capture(kHalfFrames * kCaptureFrameBytes),
        playback(kHalfFrames * kPlaybackFrameBytes);
    std::vector<int32_t> left(kHalfFrames), right(kHalfFrames), outs[4];
    std::mt19937 rng(3);
    for (auto& v : left) v = static_cast<int32_t>(rng());
    for (auto& v : right) v = static_cast<int32_t>(rng());
    for (auto& o : outs) o.resize(kHalfFrames);
    for (auto& b : capture) b = static_cast<uint8_t>(rng());
    const int64_t before = allocations.load();
    for (int h = 0; h < 3; ++h) {
      offline->DecodePlanar(left, right, {outs[0], outs[1], outs[2], outs[3]}, settings);
      offline->DecodeFrames(capture.data(), playback.data(), kHalfFrames, settings);
    }
    EXPECT_EQ(allocations.load(), before) << (twoThreads ? "two threads" : "one thread");
  }
}

// A position out of its range is refused by a planar half, a sum delay out of
// its range by the decoder's construction.
TEST(ChainDecoder, RefusesSettingsAndOptionsOutOfRange) {
  struct Bad {
    BlockSettings settings;
    ChainOptions chain;
  };
  const auto with = [](auto change) {
    Bad b;
    change(b);
    return b;
  };
  const Bad bad[] = {
      with([](Bad& b) { b.settings.threshold = 101; }),
      with([](Bad& b) { b.settings.preGain = -1; }),
      with([](Bad& b) { b.settings.preGain = 9; }),
      with([](Bad& b) { b.settings.sepL = -1; }),
      with([](Bad& b) { b.settings.sepR = 101; }),
      with([](Bad& b) { b.chain.sumDelay[0] = -0.5; }),
      with([](Bad& b) { b.chain.sumDelay[1] = kMaxSumDelay + 1; }),
      with([](Bad& b) { b.chain.sumDelay[1] = std::nan(""); }),
  };
  std::vector<int32_t> in(100, 1 << 20), outs[4];
  for (auto& o : outs) o.resize(100);
  for (const Bad& b : bad) {
    EXPECT_THROW(MakeDecoder({b.chain})->DecodePlanar(in, in, {outs[0], outs[1], outs[2], outs[3]},
                                                      b.settings),
                 std::invalid_argument);
  }
}

// Lengths that do not fit are refused before any state changes: the next
// half comes out as from a decoder that never saw the bad call.
TEST(ChainDecoder, RefusesLengthsThatDoNotFitAndKeepsItsState) {
  std::vector<int32_t> left(kHalfFrames + 1, 1 << 20), right(kHalfFrames + 1, -(1 << 20));
  std::vector<int32_t> outs[4], again[4];
  for (auto& o : outs) o.resize(kHalfFrames + 1);
  for (auto& o : again) o.resize(kHalfFrames + 1);
  const std::span<const int32_t> l(left), r(right);
  ChainDecoder offline(DecoderOptions{}), fresh(DecoderOptions{});
  const PlanarOutputs o{outs[0], outs[1], outs[2], outs[3]};
  const BlockSettings s;
  EXPECT_THROW(offline.DecodePlanar(l.first(100), r.first(99), o, s), std::invalid_argument);
  EXPECT_THROW(offline.DecodePlanar(l, r, o, s), std::invalid_argument);  // over a half
  EXPECT_THROW(
      offline.DecodePlanar(l.first(100), r.first(100),
                           {outs[0], std::span<int32_t>(outs[1]).first(99), outs[2], outs[3]}, s),
      std::invalid_argument);
  offline.DecodePlanar(l.first(500), r.first(500), o, s);
  fresh.DecodePlanar(l.first(500), r.first(500), {again[0], again[1], again[2], again[3]}, s);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(outs[k], again[k]) << k;
}

// A decoder reset after halves of a carrier (the phase memory, the filter
// histories, the fractional sum delay and the saturation counts all moved)
// gives a fresh decoder's bytes and results, on one thread and two.
TEST(ChainDecoder, ResetGivesAFreshDecoder) {
  const Case c = testing::EquivalenceCases()[1];  // a carrier with audio and pre-gain
  const BlockSettings settings = testing::SettingsOf(c);
  for (const bool twoThreads : {false, true}) {
    DecoderOptions options;
    options.chain.sumDelay = {50.48, 7.25};
    options.chain.saturate = true;
    options.threads = twoThreads ? SideThreads::kTwo : SideThreads::kOne;
    ChainDecoder used(options), fresh(options);
    const std::vector<uint8_t> first = c.capture(0, 5000), second = c.capture(1, 5000);
    std::vector<uint8_t> out(5000 * kPlaybackFrameBytes), want(out.size());
    used.DecodeFrames(first.data(), out.data(), 5000, settings);
    ASSERT_NE(used.bank().channel(0).prevPhase, 0);
    used.Reset();
    const HalfResult got = used.DecodeFrames(second.data(), out.data(), 5000, settings);
    const HalfResult expected = fresh.DecodeFrames(second.data(), want.data(), 5000, settings);
    EXPECT_EQ(out, want) << (twoThreads ? "two threads" : "one thread");
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace quadrion
