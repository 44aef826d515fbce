// SPDX-License-Identifier: GPL-2.0-or-later
// The lane word's products against plain 64-bit wrapping ones: the same low
// 64 bits (and, for the input term, the same low 32 bits sign-extended) for
// every sign and size.
#include "dsp/section_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quadrion {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
TEST(LaneWord, ProductsMatchWrappingScalarOnes) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The values sit on both sides of the 32-bit boundary and at the 64-bit limits, so carries
  // between the halves of a word and the sign of the upper half both matter.
  const int64_t ys[] = {0,
                        1,
                        -1,
                        65535,
                        -65536,
                        0x7FFFFFFF,
                        -0x80000000LL,
                        0x123456789ABCDEFLL,
                        -0x0FEDCBA987654321LL,
                        kMin,
                        kMax};
  // The smallest int32_t is included because its negation does not fit in 32 bits.
  const int32_t cs[] = {0,
                        1,
                        -1,
                        65536,
                        -57000,
                        123456789,
                        std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()};
  for (int64_t y : ys) {
    for (int32_t c : cs) {
      // The second lane holds ~y, which is -y - 1, so the lanes always differ in value and sign
      // and a mix-up between them can show. For y = -65536 it holds 65535.
      const LaneWord<2>::U v = {static_cast<uint64_t>(y), static_cast<uint64_t>(~y)};
      const LaneWord<2>::Coef k = LaneWord<2>::MakeCoef(c);
      const ScalarWord::Coef s = ScalarWord::MakeCoef(c);
      const LaneWord<2>::U mul = LaneWord<2>::Mul(v, k);
      const LaneWord<2>::U mul32 = LaneWord<2>::Mul32(v, k);
      for (int lane = 0; lane < 2; ++lane) {
        // The trace prints y for both lanes, though lane 1 multiplied ~y.
        SCOPED_TRACE(testing::Message() << "y " << y << " c " << c << " lane " << lane);
        EXPECT_EQ(mul[lane], ScalarWord::Mul(v[lane], s));
        // Mul32 differs from Mul once the product leaves 32 bits: y = -2^31 times c = -1 is +2^31
        // in Mul, but its low 32 bits sign-extend to -2^31 here.
        EXPECT_EQ(mul32[lane], ScalarWord::Mul32(v[lane], s));
      }
    }
  }
}
#endif

}  // namespace
}  // namespace quadrion
