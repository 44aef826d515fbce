#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "dsp/coefficients.h"
#include "dsp/oscillator.h"
#include "dsp/quantize.h"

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
  const Oscillator osc = BuildOscillator();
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
