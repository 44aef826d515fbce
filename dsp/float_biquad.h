// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A second-order recursive section in double precision, direct form I, for
// the signals that are made or shaped in floating point (synthesised
// records, noise, a test's pick-up); the chain itself is fixed point.
//   y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed in that order.
#include <cmath>
#include <numbers>

namespace quadrion {

struct FloatBiquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  double Process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // The second-order Butterworth-style low-pass or high-pass at `hz` with
  // quality q, by the bilinear transform with the edge prewarped, at `rate`.
  static FloatBiquad LowPass(double hz, double q, double rate) { return Edge(hz, q, rate, false); }
  static FloatBiquad HighPass(double hz, double q, double rate) { return Edge(hz, q, rate, true); }
  // A first-order section: a pole and a zero on the real axis,
  // y = x - zero x1 + pole y1.
  static FloatBiquad FirstOrder(double pole, double zero) {
    FloatBiquad s;
    s.b1 = -zero;
    s.a1 = -pole;
    return s;
  }

 private:
  static FloatBiquad Edge(double hz, double q, double rate, bool highPass) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
    const double edge = highPass ? (1 + c) / 2 : (1 - c) / 2;
    FloatBiquad s;
    s.b0 = edge / a0;
    s.b1 = (highPass ? -2 : 2) * edge / a0;
    s.b2 = edge / a0;
    s.a1 = -2 * c / a0;
    s.a2 = (1 - alpha) / a0;
    return s;
  }
};

}  // namespace quadrion
