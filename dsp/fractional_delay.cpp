// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/fractional_delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/wrap.h"

namespace quadrion {
namespace {

// Kaiser window shape: side lobes near -70 dB, which keeps the magnitude within
// a few thousandths of a dB up to 15 kHz at 32 taps.
constexpr double kKaiserBeta = 7.0;

double Sinc(double x) {
  return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

}  // namespace

DelaySplit SplitSumDelay(double d) {
  DelaySplit s;
  const double whole = std::floor(d);
  s.fraction = d - whole;
  s.line = static_cast<int32_t>(whole);
  if (s.fraction == 0) return s;
  const int bulk = std::min(kFractionalTaps / 2 - 1, s.line);
  s.taps = 2 * (bulk + 1);
  s.line -= bulk;
  return s;
}

std::vector<int32_t> FractionalDelayTaps(int taps, double fraction) {
  const double centre = taps / 2 - 1 + fraction;
  const double halfWidth = taps / 2.0;
  const double norm = std::cyl_bessel_i(0.0, kKaiserBeta);
  std::vector<double> h(taps);
  double sum = 0;
  for (int k = 0; k < taps; ++k) {
    const double t = (k - centre) / halfWidth;  // -1 .. 1 over the window
    const double w = std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(std::max(0.0, 1 - t * t)));
    h[k] = Sinc(k - centre) * w / norm;
    sum += h[k];
  }
  std::vector<int32_t> q(taps);
  int64_t total = 0;
  int largest = 0;
  for (int k = 0; k < taps; ++k) {
    q[k] = static_cast<int32_t>(std::lround(h[k] / sum * 65536.0));
    total += q[k];
    if (std::abs(q[k]) > std::abs(q[largest])) largest = k;
  }
  q[largest] += static_cast<int32_t>(65536 - total);
  return q;
}

FractionalDelay::FractionalDelay(int taps, double fraction)
    : coef_(FractionalDelayTaps(taps, fraction)),
      buffer_(new int32_t[2 * static_cast<size_t>(taps)]()),
      taps_(taps) {}

int32_t FractionalDelay::process(int32_t x) {
  buffer_[index_] = x;
  buffer_[index_ + taps_] = x;
  // Entry index + N - k is the input of k calls ago.
  const int32_t* newest = &buffer_[index_ + taps_];
  int64_t sum = 0;
  for (int k = 0; k < taps_; ++k) {
    sum = WrapAdd64(sum, static_cast<int64_t>(newest[-k]) * coef_[k]);
  }
  index_ = index_ + 1 == taps_ ? 0 : index_ + 1;
  return Low32(sum >> 16);
}

void FractionalDelay::processBlock(const int32_t* in, int32_t* out, int count) {
  for (int n = 0; n < count; ++n) out[n] = process(in[n]);
}

}  // namespace quadrion
