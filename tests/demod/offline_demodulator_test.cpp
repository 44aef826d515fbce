// SPDX-License-Identifier: GPL-2.0-or-later
// The offline demodulator against ProcessHalf on the device's frames: the same
// samples and measurements at every vector level, on one thread and two, for
// the equivalence cases (their signals, positions and chain options) over
// halves of several lengths; no allocation once built; bad arguments refused.
#include "demod/offline_demodulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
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

OfflineOptions OptionsOf(const Case& c, bool twoThreads) {
  OfflineOptions o;
  o.positions = {c.threshold, c.preGain, c.sepL, c.sepR};
  o.gate = c.gate;
  o.chain = c.chain;
  o.twoThreads = twoThreads;
  return o;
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
  OfflineDemodulator offline(OptionsOf(c, twoThreads), level);
  ASSERT_EQ(offline.level(), level);
  DemodBank bank(c.chain, level);
  bank.carrierGate = c.gate;
  ControlPositions positions;
  positions.threshold = c.threshold;
  positions.preGain = c.preGain;
  positions.sepL = c.sepL;
  positions.sepR = c.sepR;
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
    const HalfMeasures got = offline.ProcessHalf(left, right, {outs[0], outs[1], outs[2], outs[3]});
    for (int32_t n = 0; n < frames; ++n) {
      const uint8_t* p = &playback[static_cast<size_t>(n) * kPlaybackFrameBytes];
      // Playback frames: front left, front right, rear left, rear right.
      for (int o = 0; o < 4; ++o) {
        ASSERT_EQ(outs[o][n], ReadSample24(p + 3 * o)) << "output " << o << ", frame " << n;
      }
    }
    for (auto& o : outs) ASSERT_EQ(o[frames], 0x5A5A5A5A);
    EXPECT_EQ(got.carrierSeen, want.carrierSeen);
    EXPECT_EQ(got.sidePowerSum, want.sidePowerSum);
    EXPECT_EQ(got.powerSum, want.powerSum);
    EXPECT_EQ(got.inputPower, want.inputPower);
    EXPECT_EQ(got.sumLevel, want.sumLevel);
    EXPECT_EQ(got.diffLevel, want.diffLevel);
    EXPECT_EQ(got.gaugeLevels, want.gaugeLevels);
    EXPECT_EQ(got.audioWithoutCarrier, want.audioWithoutCarrier);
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

TEST(OfflineDemodulator, AllocatesNothingPerHalf) {
  for (const bool twoThreads : {false, true}) {
    OfflineOptions options;
    options.positions = {10, 2, 30, 70};
    options.chain.sumDelay = {50.48, 7.25};  // the fractional filters too
    options.twoThreads = twoThreads;
    OfflineDemodulator offline(options);
    std::vector<int32_t> left(kHalfFrames), right(kHalfFrames), outs[4];
    std::mt19937 rng(3);
    for (auto& v : left) v = static_cast<int32_t>(rng());
    for (auto& v : right) v = static_cast<int32_t>(rng());
    for (auto& o : outs) o.resize(kHalfFrames);
    const int64_t before = allocations.load();
    for (int h = 0; h < 3; ++h) {
      offline.ProcessHalf(left, right, {outs[0], outs[1], outs[2], outs[3]});
    }
    EXPECT_EQ(allocations.load(), before) << (twoThreads ? "two threads" : "one thread");
  }
}

TEST(OfflineDemodulator, RefusesOptionsOutOfRange) {
  const auto with = [](auto change) {
    OfflineOptions o;
    change(o);
    return o;
  };
  const OfflineOptions bad[] = {
      with([](OfflineOptions& o) { o.positions.threshold = 101; }),
      with([](OfflineOptions& o) { o.positions.preGain = -1; }),
      with([](OfflineOptions& o) { o.positions.preGain = 9; }),
      with([](OfflineOptions& o) { o.positions.sepL = -1; }),
      with([](OfflineOptions& o) { o.positions.sepR = 101; }),
      with([](OfflineOptions& o) { o.chain.sumDelay[0] = -0.5; }),
      with([](OfflineOptions& o) { o.chain.sumDelay[1] = kMaxSumDelay + 1; }),
      with([](OfflineOptions& o) { o.chain.sumDelay[1] = std::nan(""); }),
  };
  for (const OfflineOptions& o : bad) EXPECT_THROW(OfflineDemodulator{o}, std::invalid_argument);
}

// Lengths that do not fit are refused before any state changes: the next
// half comes out as from a demodulator that never saw the bad call.
TEST(OfflineDemodulator, RefusesLengthsThatDoNotFitAndKeepsItsState) {
  std::vector<int32_t> left(kHalfFrames + 1, 1 << 20), right(kHalfFrames + 1, -(1 << 20));
  std::vector<int32_t> outs[4], again[4];
  for (auto& o : outs) o.resize(kHalfFrames + 1);
  for (auto& o : again) o.resize(kHalfFrames + 1);
  const std::span<const int32_t> l(left), r(right);
  OfflineDemodulator offline(OfflineOptions{}), fresh(OfflineOptions{});
  const OfflineOutputs o{outs[0], outs[1], outs[2], outs[3]};
  EXPECT_THROW(offline.ProcessHalf(l.first(100), r.first(99), o), std::invalid_argument);
  EXPECT_THROW(offline.ProcessHalf(l, r, o), std::invalid_argument);  // over a half
  EXPECT_THROW(
      offline.ProcessHalf(l.first(100), r.first(100),
                          {outs[0], std::span<int32_t>(outs[1]).first(99), outs[2], outs[3]}),
      std::invalid_argument);
  offline.ProcessHalf(l.first(500), r.first(500), o);
  fresh.ProcessHalf(l.first(500), r.first(500), {again[0], again[1], again[2], again[3]});
  for (int k = 0; k < 4; ++k) EXPECT_EQ(outs[k], again[k]) << k;
}

}  // namespace
}  // namespace quadrion
