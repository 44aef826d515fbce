// SPDX-License-Identifier: GPL-2.0-or-later
// The delay fit: bins turned by a known delay give it back on the grid, in
// both of the fit's units (a cross-spectrum, its square); a single frequency
// leaves a rival peak as high as the best (its period, or half of it, fits as
// well); bins of weight 0 count for nothing.
#include "demod/delay_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quadrion {
namespace {

// Bins at `hz` whose phasors a delay of `delay` samples turned, in units m.
DelayFit Turned(const std::vector<double>& hz, double delay, double m) {
  DelayFit fit;
  for (const double f : hz) {
    const double omega = 2 * std::numbers::pi * f / 96000;
    fit.Add(std::polar(1.0, -m * omega * delay), 1.0, m * omega);
  }
  return fit;
}

TEST(DelayFit, FindsTheDelayAndWhetherAnotherFitsAsWell) {
  std::vector<double> band;
  for (double f = 1000; f <= 5000; f += 5.86) band.push_back(f);
  struct Case {
    std::vector<double> hz;
    double delay, m;
    bool clear;  // no rival near the best
  };
  for (const Case& c :
       {Case{band, 47.3, -1, true}, Case{band, 47.3, 2, true}, Case{band, 3.1, 2, true},
        Case{{1000}, 47.3, -1, false}, Case{{2000}, 47.3, 2, false}}) {
    SCOPED_TRACE(testing::Message() << c.hz.size() << " bins, delay " << c.delay << ", m " << c.m);
    const DelayFit fit = Turned(c.hz, c.delay, c.m);
    const DelayFit::Grid g = fit.Scan(200);
    EXPECT_EQ(g.bestScore, fit.Score(g.best));
    ASSERT_TRUE(g.rival.has_value());
    if (c.clear) {
      EXPECT_NEAR(g.best, c.delay, DelayFit::kGridStep / 2);
      EXPECT_LT(*g.rival, 0.7 * g.bestScore);
    } else {
      EXPECT_GT(*g.rival, 0.99 * g.bestScore);
    }
  }
}

TEST(DelayFit, ABinOfNoWeightCountsForNothing) {
  DelayFit fit = Turned({1500, 2500, 3500}, 20, -1);
  const double before = fit.Score(20.3);
  fit.Add({1e6, 3e6}, 0.0, 0.4);
  EXPECT_EQ(fit.Score(20.3), before);
}

}  // namespace
}  // namespace quadrion
