// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/delay_fit.h"

#include <algorithm>
#include <cmath>

namespace quadrion {

// Scores candidate delays against weighted phasors and scans a grid for the best. Add fills three
// parallel arrays that Score sums over, once for each grid point of Scan.
void DelayFit::Add(std::complex<double> phasor, double weight, double turnedOmega) {
  phasor_.push_back(phasor);
  weight_.push_back(weight);
  turnedOmega_.push_back(turnedOmega);
}

double DelayFit::Score(double delay) const {
  double sum = 0;
  for (size_t i = 0; i < phasor_.size(); ++i) {
    sum += weight_[i] * (phasor_[i] * std::polar(1.0, turnedOmega_[i] * delay)).real();
  }
  return sum;
}

DelayFit::Grid DelayFit::Scan(double maxDelay) const {
  // Point 0 counts too: a maxDelay of 1.1 floors to 4 steps, so 5 points, the last at 1.0.
  const auto points = static_cast<size_t>(std::floor(maxDelay / kGridStep)) + 1;
  std::vector<double> s(points);
  for (size_t p = 0; p < points; ++p) s[p] = Score(static_cast<double>(p) * kGridStep);
  // On a tie the first maximum, the shorter delay, wins.
  const auto best = static_cast<size_t>(std::max_element(s.begin(), s.end()) - s.begin());
  Grid g;
  g.best = static_cast<double>(best) * kGridStep;
  g.bestScore = s[best];
  // A peak: above the point before it, not below the one after (the ends
  // count by their one neighbour).
  for (size_t p = 0; p < points; ++p) {
    // Of equal neighbours only the first can be a peak.
    const bool peak = (p == 0 || s[p] > s[p - 1]) && (p + 1 == points || s[p] >= s[p + 1]);
    if (!peak || p == best) continue;
    g.rival = g.rival ? std::max(*g.rival, s[p]) : s[p];
  }
  return g;
}

}  // namespace quadrion
