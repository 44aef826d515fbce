// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/aiir.h"
#include "dsp/biir.h"
#include "dsp/delay.h"
#include "dsp/fir.h"
#include "dsp/quantize.h"

namespace quadrion {
namespace {

TEST(Fir, ImpulseGivesTheTableThenZeros) {
  // The nth output of a unit impulse is coef[n], so five distinct values show both order and sign.
  // The zeros after them show that an input leaves the history after exactly five calls.
  const std::vector<int32_t> coef = {3, -5, 7, 11, -13};
  fir f(5, coef.data());
  std::vector<int32_t> out;
  out.push_back(f.process(1));
  for (int i = 0; i < 9; ++i) out.push_back(f.process(0));
  EXPECT_EQ(out, (std::vector<int32_t>{3, -5, 7, 11, -13, 0, 0, 0, 0, 0}));
}

TEST(Fir, PairsEachCoefficientWithTheInputOfThatManyCallsAgo) {
  const std::vector<int32_t> coef = {1, 10, 100};
  fir f(3, coef.data());
  EXPECT_EQ(f.process(1), 1);
  EXPECT_EQ(f.process(2), 2 + 10);
  EXPECT_EQ(f.process(3), 3 + 20 + 100);
  EXPECT_EQ(f.process(4), 4 + 30 + 200);  // after the ring has wrapped
}

TEST(Fir, SumWrapsInsteadOfSaturating) {
  const std::vector<int32_t> coef = {0x40000000, 0x40000000};
  fir f(2, coef.data());
  // This first call only fills the history. The second then sums 2^30 + 2^30 = 2^31, one past the
  // largest int32_t, which wraps to -2^31.
  f.process(1);
  EXPECT_EQ(f.process(1), std::numeric_limits<int32_t>::min());
}

TEST(Fir, BlockAgreesWithSingleCalls) {
  const std::vector<int32_t> coef = {-7, 123456, 99, -65536, 4};
  fir a(5, coef.data()), b(5, coef.data());
  std::vector<int32_t> in(37), single(37), block(37);
  for (int i = 0; i < 37; ++i) in[i] = (i * 7919) % 65536 - 32768;
  for (int i = 0; i < 37; ++i) single[i] = a.process(in[i]);
  b.processBlock(in.data(), block.data(), 10);
  // The second block's first four outputs need inputs from the first block, so they match only if
  // processBlock carries the history across calls.
  b.processBlock(in.data() + 10, block.data() + 10, 27);
  EXPECT_EQ(single, block);
}

TEST(Aiir, UnityPassesEverySixteenBitInput) {
  // With a shift of 16, 65536 is a gain of one. The zero coefficients cancel all history, so one
  // section can serve the whole sweep.
  aiir s(16);
  for (int32_t x = -32768; x <= 32767; ++x) ASSERT_EQ(s.process(x, 65536, 0, 0, 0, 0), x);
  // 32768 * 65536 wraps to -2^31 in the 32-bit input term.
  EXPECT_EQ(s.process(32768, 65536, 0, 0, 0, 0), -32768);
}

TEST(RecursiveSections, RightShiftFloorsNegativeSums) {
  // -1 * 1 shifted right by 16 stays -1, where a division truncating toward zero would give 0.
  aiir a(16);
  EXPECT_EQ(a.process(-1, 1, 0, 0, 0, 0), -1);
  biir b(16);
  EXPECT_EQ(b.process(-1, 0, 0, 1, 0, 0), -1);  // node -1, output sum -1
}

TEST(Aiir, KeepsTheFullSixtyFourBitOutputInItsState) {
  // y[n] = x + 2 y[n-1] outgrows 32 bits; the state must keep the whole value.
  aiir s(16);
  int64_t y = 0;
  for (int n = 0; n < 40; ++n) {
    y = 30000 + 2 * y;
    // 131072 is 2.0 at this shift. From step 16, where y is 30000 * 131071, the sum no longer fits
    // int32_t, so only the low 32 bits are compared.
    ASSERT_EQ(s.process(30000, 65536, 0, 0, 131072, 0),
              static_cast<int32_t>(static_cast<uint32_t>(y)))
        << "step " << n;
  }
}

TEST(Biir, HighPassSettlesOnALargeConstantInput) {
  // The quantised high-pass has a DC gain of the node of 65536, so a constant
  // 30000 drives the node near 2^31 * 1000: a 32-bit node would overflow.
  biir s(16);
  int64_t y = 0;
  // The node's gain is 65536 / (65536 - 130768 + 65233) = 65536 / 1. The last three coefficients
  // sum to zero, so a settled node cancels in the output, give or take one for rounding.
  for (int n = 0; n < 200000; ++n) y = s.process(30000, 130768, -65233, 65536, -131072, 65536);
  EXPECT_LE(y < 0 ? -y : y, 1);
}

TEST(Delay, ReturnsTheInputOfLengthCallsEarlier) {
  delay d(44);
  for (int i = 1; i <= 44; ++i) ASSERT_EQ(d.process(i), 0);
  // Call 45 gives back input 1, the first one stored.
  for (int i = 45; i <= 200; ++i) ASSERT_EQ(d.process(i), i - 44);
}

TEST(QuantizeTable, TruncatesTowardZero) {
  const std::vector<float> in = {-0.00218620733f, 1.99537206f, 0.5f, -0.99999994f, 0.0f};
  std::vector<int32_t> out(in.size());
  QuantizeTable(static_cast<int32_t>(in.size()), 16, in.data(), out.data());
  // -0.00218620733 * 65536 is about -143.3 and gives -143, where flooring would give -144.
  // 1.99537206 scales to about 130768.7 and gives 130768, where rounding would give 130769.
  EXPECT_EQ(out, (std::vector<int32_t>{-143, 130768, 32768, -65535, 0}));
  QuantizeTable(1, 0, in.data() + 1, out.data());
  EXPECT_EQ(out[0], 1);
}

}  // namespace
}  // namespace quadrion
