// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

#include "dsp/coefficients.h"
#include "dsp/oscillator.h"
#include "dsp/quantize.h"
#include "dsp/wide_tables.h"

namespace quadrion {
namespace {

std::array<int32_t, kFirTaps> Quantized(const FirTable& t) {
  std::array<int32_t, kFirTaps> q{};
  QuantizeTable(kFirTaps, 16, t.data(), q.data());
  return q;
}

TEST(CoefficientTables, QuantizedFirTablesHaveTheirDcGainsAndSymmetry) {
  struct Case {
    const FirTable* table;
    int32_t sum;
  };
  for (const Case& c :
       {Case{&coefBpf30k, 269}, Case{&coefLpfIQ, 65497}, Case{&coefLpfAudio, 65767}}) {
    const auto q = Quantized(*c.table);
    EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), c.sum);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(q[k], q[kFirTaps - 1 - k]);
  }
  EXPECT_EQ(Quantized(coefBpf30k)[1], -143);
}

// Gain in dB of a quantised symmetric table at hz, relative to `reference` (Q16 units).
double GainDb(const std::array<int32_t, kFirTaps>& q, double hz, double reference = 65536.0) {
  std::complex<double> sum = 0;
  for (int k = 0; k < kFirTaps; ++k) {
    sum += static_cast<double>(q[k]) * std::polar(1.0, -2 * std::numbers::pi * hz / 96000 * k);
  }
  return 20 * std::log10(std::abs(sum) / reference);
}

// The wide band's tables as they run: symmetric like the chain's own, the
// band-pass flat over 15 to 45 kHz and alike on both sides of the carrier, the
// I and Q low-pass flat to 15 kHz and shut from 21 kHz, where the mixer's image
// of a fully deviated carrier begins.
TEST(WideTables, PassTheDifferenceBandTo15kHz) {
  const auto bpf = Quantized(coefBpfWideBand);
  const auto lpf = Quantized(coefLpfIQWide);
  for (int k = 0; k < 25; ++k) {
    EXPECT_EQ(bpf[k], bpf[kFirTaps - 1 - k]);
    EXPECT_EQ(lpf[k], lpf[kFirTaps - 1 - k]);
  }
  for (double f = 0; f <= 15000; f += 250) {
    const double tolerance = f <= 14000 ? 0.06 : 0.2;  // the pass band's edge dips most
    EXPECT_NEAR(GainDb(lpf, f), 0.0, tolerance) << f;
    EXPECT_NEAR(GainDb(bpf, 30000 + f), 0.0, tolerance) << f;
    EXPECT_NEAR(GainDb(bpf, 30000 - f), GainDb(bpf, 30000 + f), 0.01) << f;
  }
  for (double f = 21000; f <= 48000; f += 250) EXPECT_LT(GainDb(lpf, f), -50.0) << f;
  for (double f = 0; f <= 9000; f += 250) EXPECT_LT(GainDb(bpf, f), -50.0) << f;
}

TEST(CoefficientTables, QuantizedSections) {
  std::array<int32_t, 5> hpf{}, eq{};
  QuantizeTable(5, 16, coefHpf.data(), hpf.data());
  QuantizeTable(5, 16, coefEq.data(), eq.data());
  EXPECT_EQ(hpf, (std::array<int32_t, 5>{130768, -65233, 65536, -131072, 65536}));
  EXPECT_EQ(eq, (std::array<int32_t, 5>{65536, -55937, -7239, 122330, -56822}));
}

TEST(Oscillator, OnePeriodOfTheSampledCarrierTruncated) {
  EXPECT_EQ(Gcd(96000, 30000), 6000);
  EXPECT_EQ(Gcd(7, 3), 1);
  const Oscillator osc = BuildOscillator(96000, 30000);
  ASSERT_EQ(osc.period, 16);
  const std::vector<int32_t> cos = {32768,  -12539, -23170, 30273,  0, -30273, 23170,  12539,
                                    -32768, 12539,  23170,  -30273, 0, 30273,  -23170, -12539};
  const std::vector<int32_t> sin = {0, 30273,  -23170, -12539, 32768,  -12539, -23170, 30273,
                                    0, -30273, 23170,  12539,  -32768, 12539,  23170,  -30273};
  EXPECT_EQ(osc.cos, cos);
  EXPECT_EQ(osc.sin, sin);
}

}  // namespace
}  // namespace quadrion
