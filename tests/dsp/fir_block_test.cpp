// fir::processBlock against fir::process: the same outputs and the same state.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dsp/fir.h"
#include "dsp/simd_level.h"

namespace quadrion {
namespace {

// Runs a block-fed and a sample-fed filter side by side over random full-range
// inputs in blocks of awkward sizes, mixed with single process() calls, the
// block filter writing over its own input.
void ExpectBlockMatchesSamplesAt(const std::vector<int32_t>& coef) {
  const int taps = static_cast<int>(coef.size());
  fir block(taps, coef.data()), single(taps, coef.data());
  std::mt19937 rng(99);
  for (int count : {1, 7, 16, 50, 51, 52, 300, 512, 513, 1100, 0, 3}) {
    std::vector<int32_t> buf(count);
    for (auto& v : buf) v = static_cast<int32_t>(rng());
    std::vector<int32_t> want(count);
    for (int n = 0; n < count; ++n) want[n] = single.process(buf[n]);
    block.processBlock(buf.data(), buf.data(), count);
    ASSERT_EQ(buf, want) << "block of " << count;
    const auto x = static_cast<int32_t>(rng());
    ASSERT_EQ(block.process(x), single.process(x)) << "after a block of " << count;
  }
}

// At every vector level this CPU has; the best one is left active.
void ExpectBlockMatchesSamples(const std::vector<int32_t>& coef) {
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    SetSimdLevel(static_cast<SimdLevel>(level));
    ExpectBlockMatchesSamplesAt(coef);
  }
}

TEST(FirBlock, SymmetricTableWithWrappingSums) {
  std::mt19937 rng(5);
  std::vector<int32_t> coef(51);
  for (int i = 0; i <= 25; ++i) coef[i] = coef[50 - i] = static_cast<int32_t>(rng());
  ExpectBlockMatchesSamples(coef);
}

TEST(FirBlock, OtherTablesTakeThePlainPath) {
  std::mt19937 rng(6);
  std::vector<int32_t> asymmetric(51), shorter(9);
  for (auto& c : asymmetric) c = static_cast<int32_t>(rng());
  for (auto& c : shorter) c = static_cast<int32_t>(rng() % 100000);
  ExpectBlockMatchesSamples(asymmetric);
  ExpectBlockMatchesSamples(shorter);
}

}  // namespace
}  // namespace quadrion
