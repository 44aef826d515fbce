// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/fractional_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <string>

namespace quadrion {
namespace {

TEST(SplitSumDelay, WholeDelaysKeepThePlainLineAndFractionsTakeTheFilterFromIt) {
  struct Row {
    double d;
    int32_t line;
    int taps;
  };
  for (const Row& r :
       {Row{44, 44, 0}, Row{0, 0, 0}, Row{200, 200, 0}, Row{50.5, 35, 32}, Row{15.25, 0, 32},
        Row{14.75, 0, 30}, Row{0.5, 0, 2}, Row{199.99, 184, 32}}) {
    const DelaySplit s = SplitSumDelay(r.d);
    EXPECT_EQ(s.line, r.line) << r.d;
    EXPECT_EQ(s.taps, r.taps) << r.d;
    // Line plus the filter's own delay gives back D.
    if (s.taps > 0) {
      EXPECT_DOUBLE_EQ(s.line + s.taps / 2 - 1 + s.fraction, r.d);
    }
  }
}

// A sine through the filter against the same sine delayed exactly: amplitude and
// delay hold across the audio band, for long and short filters.
TEST(FractionalDelay, DelaysASineByItsFractionAcrossTheAudioBand) {
  for (const int taps : {32, 8, 2}) {
    for (const double fraction : {0.1, 0.5, 0.77}) {
      for (const double hz : {100.0, 1000.0, 5000.0, 12000.0}) {
        if (taps == 2 && hz > 1000) continue;  // linear interpolation: low frequencies only
        FractionalDelay f(taps, fraction);
        const double delay = taps / 2 - 1 + fraction;
        const double w = 2 * std::numbers::pi * hz / 96000;
        double worst = 0;
        for (int n = 0; n < 4000; ++n) {
          const auto x = static_cast<int32_t>(std::lround(1e8 * std::sin(w * n)));
          const int32_t y = f.process(x);
          if (n >= taps) worst = std::max(worst, std::abs(y - 1e8 * std::sin(w * (n - delay))));
        }
        // The long filter: within 0.01 dB and a thousandth of a sample at 12 kHz.
        const double bound = taps == 32 ? 1.5e-3 : 2e-2;
        EXPECT_LT(worst / 1e8, bound) << taps << " taps, " << fraction << ", " << hz << " Hz";
      }
    }
  }
}

TEST(FractionalDelay, GainAtZeroIsExactlyOneAndBlocksMatchSingleCalls) {
  FractionalDelay a(32, 0.37), b(32, 0.37);
  const std::vector<int32_t>& c = a.coefficients();
  EXPECT_EQ(std::accumulate(c.begin(), c.end(), int64_t{0}), 65536);
  std::vector<int32_t> in(300), single(300), block(300);
  // Full-scale words: the 64-bit sum must not wrap where a 32-bit one would.
  for (int n = 0; n < 300; ++n) in[n] = n % 7 < 3 ? INT32_MAX : INT32_MIN + n;
  for (int n = 0; n < 300; ++n) single[n] = a.process(in[n]);
  b.processBlock(in.data(), block.data(), 100);
  b.processBlock(in.data() + 100, block.data() + 100, 200);
  EXPECT_EQ(single, block);
  FractionalDelay dc(32, 0.37);
  int32_t y = 0;
  for (int n = 0; n < 40; ++n) y = dc.process(1 << 30);
  EXPECT_EQ(y, 1 << 30);
}

// The block loop at every vector level against process(), for filters with
// and without room for the whole history: blocks of awkward sizes, in place,
// between single calls, on full-scale random words.
TEST(FractionalDelay, BlocksMatchSingleCallsAtEveryLevel) {
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    for (const int taps : {32, 8, 2}) {
      SCOPED_TRACE(std::string(SimdLevelName(static_cast<SimdLevel>(level))) + ", " +
                   std::to_string(taps) + " taps");
      FractionalDelay block(taps, 0.48, static_cast<SimdLevel>(level)), single(taps, 0.48);
      std::mt19937 rng(taps + level);
      for (const int count : {1, 31, 256, 257, 0, 700, 3, 512}) {
        std::vector<int32_t> buf(count), want(count);
        for (auto& v : buf) v = static_cast<int32_t>(rng());
        for (int n = 0; n < count; ++n) want[n] = single.process(buf[n]);
        block.processBlock(buf.data(), buf.data(), count);
        ASSERT_EQ(buf, want) << "block of " << count;
        const auto x = static_cast<int32_t>(rng());
        ASSERT_EQ(block.process(x), single.process(x)) << "after a block of " << count;
      }
    }
  }
}

}  // namespace
}  // namespace quadrion
