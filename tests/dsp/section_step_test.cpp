// SPDX-License-Identifier: GPL-2.0-or-later
// The lane words of each vector level against the plain 64-bit word: the same
// low 64 bits of products (and, for the input term, the same low 32 bits
// sign-extended), the same shifts, for every sign and size, in every lane.
#include "dsp/section_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "dsp/section_lanes.h"
#include "dsp/simd_level.h"

namespace quadrion {
namespace {

// What OpsOf gives, lane by lane. mulNarrow: defined for values within 32
// bits; mulLow32: only the low 32 bits count.
struct WordOps {
  uint64_t mul[4], mul32[4], mulNarrow[4], shl32[4], sra16[4], sra48[4], mulLow32[4];
};

}  // namespace

#if QUADRION_HAVE_SIMD_LEVELS
#pragma GCC diagnostic ignored "-Wpsabi"
QUADRION_BEGIN_AVX2
namespace section_avx2 {
namespace {
#include "tests/dsp/section_word_ops.inc"
}  // namespace
WordOps Avx2Ops(const uint64_t (&y)[4], int32_t c) {
  return OpsOf<LaneWord>(y, c);
}
}  // namespace section_avx2
QUADRION_END_LEVEL

QUADRION_BEGIN_AVX512
namespace section_avx512 {
namespace {
#include "tests/dsp/section_word_ops.inc"
}  // namespace
WordOps Avx512Ops(const uint64_t (&y)[4], int32_t c) {
  return OpsOf<LaneWord<4>>(y, c);
}
}  // namespace section_avx512
QUADRION_END_LEVEL

namespace {

TEST(LaneWord, OperationsMatchWrappingScalarOnes) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t ys[] = {0,
                        1,
                        -1,
                        65535,
                        -65536,
                        0x7FFFFFFF,
                        0x80000000LL,
                        -0x80000000LL,
                        0xFFFFFFFFLL,
                        0x123456789ABCDEFLL,
                        -0x0FEDCBA987654321LL,
                        kMin,
                        kMax};
  const int32_t cs[] = {0,
                        1,
                        -1,
                        65536,
                        -57000,
                        123456789,
                        std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()};
  struct Level {
    SimdLevel level;
    WordOps (*ops)(const uint64_t (&)[4], int32_t);
  };
  const Level levels[] = {{SimdLevel::kAvx2, section_avx2::Avx2Ops},
                          {SimdLevel::kAvx512, section_avx512::Avx512Ops}};
  using S = ScalarWord;
  int checked = 0;
  for (const Level& level : levels) {
    if (UsableSimdLevel(level.level) != level.level) continue;
    ++checked;
    for (int64_t y : ys) {
      // Four lanes of different values around y.
      const uint64_t v[4] = {static_cast<uint64_t>(y), ~static_cast<uint64_t>(y),
                             static_cast<uint64_t>(y) ^ 0x80000000u,
                             static_cast<uint64_t>(y) + 0x8000u};
      for (int32_t c : cs) {
        const WordOps r = level.ops(v, c);
        const S::Coef k = S::MakeCoef(c);
        for (int lane = 0; lane < 4; ++lane) {
          SCOPED_TRACE(testing::Message() << SimdLevelName(level.level) << " y " << y << " c " << c
                                          << " lane " << lane);
          EXPECT_EQ(r.mul[lane], S::Mul(v[lane], k));
          EXPECT_EQ(r.mul32[lane], S::Mul32(v[lane], k));
          if (static_cast<int64_t>(v[lane]) == static_cast<int32_t>(v[lane])) {
            EXPECT_EQ(r.mulNarrow[lane], S::Mul(v[lane], k));
          }
          EXPECT_EQ(r.shl32[lane], S::Shl32(v[lane], 16));
          EXPECT_EQ(r.sra16[lane], S::Sra(v[lane], 16));
          EXPECT_EQ(r.sra48[lane], S::Sra(v[lane], 48));
          EXPECT_EQ(static_cast<uint32_t>(r.mulLow32[lane]),
                    static_cast<uint32_t>(S::Mul(v[lane], k)));
        }
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "this CPU has no vector level";
}

}  // namespace
#endif

}  // namespace quadrion
