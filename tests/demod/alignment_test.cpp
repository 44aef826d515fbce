#include "demod/alignment.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dsp/fractional_delay.h"

namespace quadrion {
namespace {

// Noise as the sum term, and as the difference term the same noise delayed by
// `lag` (+ 15.x from the fractional filter) and scaled by `gain`.
std::optional<double> Measure(int lag, double fraction, double gain, double rearNoise) {
  std::mt19937 rng(7);
  std::normal_distribution<double> normal(0, 1e6);
  FractionalDelay fractional(kFractionalTaps, fraction);
  PathAlignment a;
  std::vector<double> history(lag + 1, 0.0);
  std::vector<double> sum(1000), diff(1000);
  for (int block = 0; block < 200; ++block) {
    for (int n = 0; n < 1000; ++n) {
      const double x = normal(rng);
      history.insert(history.begin(), fractional.process(static_cast<int32_t>(x)));
      history.pop_back();
      sum[n] = x;
      diff[n] = gain * history[lag] + rearNoise * normal(rng);
    }
    a.Add(sum.data(), diff.data(), 1000);
  }
  return a.Delay(200.0);
}

TEST(PathAlignment, FindsTheDelayToAHundredthWhateverTheSignOfTheCorrelation) {
  struct Row {
    int lag;
    double fraction;
    double gain;  // negative: the rear louder than the front
  };
  for (const Row& r :
       {Row{35, 0.5, 1.0}, Row{35, 0.47, -0.3}, Row{0, 0.2, 2.0}, Row{150, 0.9, 1.0}}) {
    const double expected = r.lag + kFractionalTaps / 2 - 1 + r.fraction;
    const std::optional<double> d = Measure(r.lag, r.fraction, r.gain, 0.0);
    ASSERT_TRUE(d) << expected;
    EXPECT_NEAR(*d, expected, 0.011) << r.gain;
  }
}

TEST(PathAlignment, GivesNothingWithoutACorrelatedDifference) {
  EXPECT_FALSE(PathAlignment().Delay());     // no signal at all
  EXPECT_FALSE(Measure(35, 0.5, 0.0, 1.0));  // front and rear alike: noise only in the difference
  PathAlignment silent;
  const std::vector<double> zeros(50000, 0.0);
  silent.Add(zeros.data(), zeros.data(), 50000);
  EXPECT_FALSE(silent.Delay());
}

}  // namespace
}  // namespace quadrion
