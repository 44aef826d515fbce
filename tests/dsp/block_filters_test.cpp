// SPDX-License-Identifier: GPL-2.0-or-later
// The block versions of the filters against their per-sample process(): the same
// outputs and the same state.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dsp/delay.h"
#include "dsp/fir.h"
#include "dsp/fir_block.h"
#include "dsp/simd_level.h"

namespace quadrion {
namespace {

using Source = std::function<int32_t(std::mt19937&)>;

// Runs a block-fed and a sample-fed filter side by side in blocks of awkward
// sizes, mixed with single process() calls, the block filter writing over its
// own input.
void ExpectBlockMatchesSamplesAt(const std::vector<int32_t>& coef, const Source& source,
                                 SimdLevel level) {
  const int taps = static_cast<int>(coef.size());
  fir block(taps, coef.data(), level), single(taps, coef.data());
  std::mt19937 rng(99);
  for (int count : {1, 7, 16, 50, 51, 52, 300, 512, 513, 1100, 0, 3, 700}) {
    std::vector<int32_t> buf(count);
    for (auto& v : buf) v = source(rng);
    std::vector<int32_t> want(count);
    for (int n = 0; n < count; ++n) want[n] = single.process(buf[n]);
    block.processBlock(buf.data(), buf.data(), count);
    ASSERT_EQ(buf, want) << "block of " << count;
    const int32_t x = source(rng);
    ASSERT_EQ(block.process(x), single.process(x)) << "after a block of " << count;
  }
}

// At every vector level this CPU has.
void ExpectBlockMatchesSamples(const std::vector<int32_t>& coef, const Source& source) {
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    SCOPED_TRACE(std::string("vector level ") + SimdLevelName(static_cast<SimdLevel>(level)));
    ExpectBlockMatchesSamplesAt(coef, source, static_cast<SimdLevel>(level));
  }
}

std::vector<int32_t> Table(uint32_t seed, int taps, bool symmetric, int32_t lo, int32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  std::vector<int32_t> coef(taps);
  for (auto& c : coef) c = d(rng);
  if (symmetric) {
    for (int i = 0; i < taps / 2; ++i) coef[taps - 1 - i] = coef[i];
  }
  // The extremes of the 16-bit range, where the pair sums of the 16-bit path wrap.
  if (hi == 32767) coef[0] = coef[taps - 1] = -32768;
  return coef;
}

const Source kFullRange = [](std::mt19937& rng) { return static_cast<int32_t>(rng()); };
// 16-bit samples, often at the extremes, now and then one step outside (32768
// is what the discriminator can give): the filter changes kernel mid-stream.
const Source kMostly16 = [](std::mt19937& rng) {
  const uint32_t r = rng();
  if (r % 997 == 0) return int32_t{32768};
  if (r % 5 == 0) return r % 2 ? int32_t{-32768} : int32_t{32767};
  return static_cast<int32_t>(r) >> 16;
};

// 15-bit samples, often at their extremes, where two of them added fill 16 bits,
// now and then a 16-bit one and 32768: blocks switch between the three kernels.
const Source kMostly15 = [](std::mt19937& rng) {
  const uint32_t r = rng();
  if (r % 1499 == 0) return int32_t{32768};
  if (r % 701 == 0) return r % 2 ? int32_t{-32768} : int32_t{32767};
  if (r % 4 == 0) return r % 2 ? int32_t{-16384} : int32_t{16383};
  return static_cast<int32_t>(r) >> 17;
};

TEST(FirBlock, SymmetricTableWithWrappingSums) {
  ExpectBlockMatchesSamples(Table(5, 51, true, INT32_MIN, INT32_MAX), kFullRange);
  ExpectBlockMatchesSamples(Table(5, 51, true, INT32_MIN, INT32_MAX), kMostly16);
}

TEST(FirBlock, SixteenBitTablesAndSamples) {
  ExpectBlockMatchesSamples(Table(7, 51, true, -32768, 32767), kMostly16);
  ExpectBlockMatchesSamples(Table(7, 51, true, -32768, 32767), kMostly15);
  ExpectBlockMatchesSamples(Table(8, 51, false, -32768, 32767), kMostly15);
  ExpectBlockMatchesSamples(Table(8, 51, false, -32768, 32767), kMostly16);
  ExpectBlockMatchesSamples(Table(8, 51, false, -32768, 32767), kFullRange);
}

TEST(FirBlock, OtherTablesTakeThePlainPath) {
  ExpectBlockMatchesSamples(Table(6, 51, false, INT32_MIN, INT32_MAX), kFullRange);
  ExpectBlockMatchesSamples(Table(6, 9, true, -100000, 100000), kMostly16);
}

TEST(DelayBlock, MatchesSampleBySample) {
  for (int length : {44, 1, 0, 7}) {
    delay block(length), single(length);
    std::mt19937 rng(length);
    for (int count : {1, 43, 44, 45, 100, 0, 256, 3}) {
      std::vector<int32_t> buf(count), want(count);
      for (auto& v : buf) v = static_cast<int32_t>(rng());
      for (int n = 0; n < count; ++n) want[n] = single.process(buf[n]);
      block.processBlock(buf.data(), buf.data(), count);
      ASSERT_EQ(buf, want) << "length " << length << ", block of " << count;
    }
    const auto x = static_cast<int32_t>(rng());
    ASSERT_EQ(block.process(x), single.process(x)) << "length " << length;
  }
}

// The per-level tables follow the order of the levels: each level has its
// own 51-tap kernels (where the build has the levels) and its own name, and a
// value that names no level takes the baseline's entry.
TEST(SimdLevelTable, OneEntryPerLevelInOrder) {
  const char* const names[] = {"baseline", "avx2", "avx512", "avx512vnni"};
  for (int i = 0; i < kSimdLevelCount; ++i) {
    const auto level = static_cast<SimdLevel>(i);
    EXPECT_STREQ(SimdLevelName(level), names[i]);
    for (int j = 0; j < i; ++j) {
      EXPECT_EQ(&FirKernelsAt(level) == &FirKernelsAt(static_cast<SimdLevel>(j)),
                !QUADRION_HAVE_SIMD_LEVELS)
          << i << " " << j;
    }
  }
  const PerLevel<int> table{10, 11, 12, 13};
  EXPECT_EQ(AtLevel(table, SimdLevel::kAvx512), 12);
  EXPECT_EQ(AtLevel(table, static_cast<SimdLevel>(kSimdLevelCount)), 10);
}

}  // namespace
}  // namespace quadrion
