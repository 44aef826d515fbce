// SPDX-License-Identifier: GPL-2.0-or-later
// The documented difference path's blocks: the transition de-emphasis against
// the cut it undoes, the expander's cut by level and frequency, and both
// blocks' kernels at every vector level against their plain one-sample steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/difference_model.h"
#include "dsp/shelf_expander.h"
#include "dsp/simd_level.h"
#include "dsp/transition_deemphasis.h"

namespace quadrion {
namespace {

constexpr double kRate = 96000.0;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kOutScale = 1 << kTransitionOutBits;

std::vector<SimdLevel> Levels() {
  std::vector<SimdLevel> levels;
  for (int l = 0; l <= static_cast<int>(CpuSimdLevel()); ++l) levels.push_back(SimdLevel(l));
  return levels;
}

// A tone bursting in and out at several levels, then noise over the whole
// 32-bit range (the wrapping paths) and runs of the extremes.
std::vector<int32_t> TestSignal() {
  std::vector<int32_t> v;
  for (const double amplitude : {1e9, 3e7, 1e6, 3e4, 0.0, 5e8}) {
    for (int n = 0; n < 3000; ++n) {
      v.push_back(static_cast<int32_t>(amplitude * std::sin(kTwoPi * 3100 * n / kRate)));
    }
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
  for (int n = 0; n < 3000; ++n) v.push_back(any(random));
  for (int n = 0; n < 500; ++n) {
    v.push_back(n % 7 < 3 ? std::numeric_limits<int32_t>::max()
                          : std::numeric_limits<int32_t>::min());
  }
  return v;
}

// The block in chunks of varying length (1 to 300, the chain's 256 among
// them), in place, against the plain step one sample at a time.
template <class Block>
void ExpectBlocksMatchPlain(Block& block, Block& plain, const std::vector<int32_t>& in,
                            SimdLevel level) {
  std::vector<int32_t> out = in;
  const int sizes[] = {1, 256, 7, 300, 2, 64};
  size_t at = 0;
  for (int k = 0; at < in.size(); ++k) {
    const int count = static_cast<int>(std::min<size_t>(sizes[k % 6], in.size() - at));
    block.processBlock(out.data() + at, out.data() + at, count);
    at += count;
  }
  for (size_t n = 0; n < in.size(); ++n) {
    ASSERT_EQ(out[n], plain.process(in[n])) << "sample " << n << " at " << SimdLevelName(level);
  }
}

TEST(DifferencePathKernels, EveryLevelMatchesThePlainStep) {
  const std::vector<int32_t> in = TestSignal();
  for (const SimdLevel level : Levels()) {
    for (const double hz : {800.0, 318.0, 2500.0}) {
      const TransitionCoefs c = DesignTransition(hz, kRate);
      TransitionDeemphasis block(c, level), plain(c, SimdLevel::kBaseline);
      ExpectBlocksMatchPlain(block, plain, in, level);
    }
    struct Params {
      double refHz, attackMs, releaseMs;
    };
    for (const Params& p : {Params{kDefaultReferenceHz, kDefaultAttackMs, kDefaultReleaseMs},
                            Params{50.0, 0.05, 2.0}, Params{15000.0, 30.0, 900.0}}) {
      const ExpanderCoefs c = DesignExpander(p.refHz, p.attackMs, p.releaseMs, kRate);
      ShelfExpander block(c, level), plain(c, SimdLevel::kBaseline);
      ExpectBlocksMatchPlain(block, plain, in, level);
    }
  }
}

TEST(TransitionDeemphasis, GainAtZeroAndPoleAreTheDesignedOnes) {
  const TransitionCoefs c = DesignTransition(800, kRate);
  const double rt = kRate / (kTwoPi * 800);
  EXPECT_NEAR(c.pole / std::ldexp(1.0, kTransitionCoefBits), (2 * rt - 1) / (2 * rt + 1), 1e-8);
  EXPECT_NEAR(2.0 * double(c.gain) / double((int64_t{1} << kTransitionCoefBits) - c.pole),
              kTransitionGain, 1e-6);
}

// A difference signal cut as the documented format: frequency modulation
// averaged over the sample step plus phase modulation differenced, as the
// discriminator sees it. The de-emphasis gives back kTransitionGain times the
// difference as the playback curve's path does, averaged over the step (half
// a sample late), at every frequency, to the rounding; a de-emphasis for
// another transition frequency does not.
TEST(TransitionDeemphasis, UndoesTheSampledFmPmCutAtEveryFrequency) {
  for (const double transition : {800.0, 500.0}) {
    for (const double hz : {100.0, 800.0, 5000.0, 12000.0}) {
      const double rt = kRate / (kTwoPi * transition);
      TransitionDeemphasis exact(DesignTransition(transition, kRate));
      TransitionDeemphasis other(DesignTransition(transition * 1.25, kRate));
      const double amplitude = 300.0;  // phase units a sample
      double worst = 0, worstOther = 0, last = 0;
      for (int n = 0; n < 20000; ++n) {
        const double x = amplitude * std::sin(kTwoPi * hz * n / kRate);
        const double d = (x + last) / 2 + rt * (x - last);
        const double want = kTransitionGain * (x + last) / 2;
        last = x;
        const auto u = static_cast<int32_t>(std::lround(d * 65536));
        const double got = exact.process(u) / kOutScale;
        const double gotOther = other.process(u) / kOutScale;
        if (n > 5000) {
          worst = std::max(worst, std::abs(got - want));
          worstOther = std::max(worstOther, std::abs(gotOther - want));
        }
      }
      EXPECT_LT(worst / (kTransitionGain * amplitude), 1e-4) << transition << " / " << hz;
      if (hz > transition) {
        EXPECT_GT(worstOther / (kTransitionGain * amplitude), 0.05) << hz;
      }
    }
  }
}

// The steady gain of the expander on a tone, in dB, at `dbReRef`.
double ExpanderGainDb(double hz, double dbReRef) {
  ShelfExpander e(DesignExpander(kDefaultReferenceHz, kDefaultAttackMs, kDefaultReleaseMs, kRate));
  const double ref = kTransitionGain * PhaseUnitsPerSample(kDefaultReferenceHz, kRate) * kOutScale;
  const double amplitude = ref * std::pow(10.0, dbReRef / 20);
  double in = 0, out = 0;
  for (int n = 0; n < 96000; ++n) {
    const double x = amplitude * std::sin(kTwoPi * hz * n / kRate);
    const int32_t y = e.process(static_cast<int32_t>(std::lround(x)));
    if (n >= 48000) {
      in += x * x;
      out += double(y) * y;
    }
  }
  return 10 * std::log10(out / in);
}

// At low level the expander takes off the shelf's whole boost from about 4
// kHz and nothing at 100 Hz; at the reference level it leaves high
// frequencies nearly alone. (The compressor's own figures are the offline
// tests'; these show the expander's direction and size.)
TEST(ShelfExpander, CutsHighFrequenciesAtLowLevelOnly) {
  EXPECT_NEAR(ExpanderGainDb(100, -60), 0.0, 0.5);
  EXPECT_NEAR(ExpanderGainDb(10000, -60), -kShelfBoostDb, 0.7);
  EXPECT_NEAR(ExpanderGainDb(5000, -60), -kShelfBoostDb, 1.5);
  const double atRef = ExpanderGainDb(10000, 0);
  EXPECT_LT(atRef, 0.0);
  EXPECT_GT(atRef, -2.0);
}

// After the extremes the envelope stays within its bound, and silence brings
// the output back to 0: no runaway and no lasting oscillation.
TEST(ShelfExpander, ExtremesStayBoundedAndSilenceSettles) {
  const ExpanderCoefs c = DesignExpander(kDefaultReferenceHz, 0.05, 5.0, kRate);
  ShelfExpander e(c);
  for (const int32_t v : TestSignal()) {
    e.process(v);
    ASSERT_LE(e.state().envelope >> kShelfCoefBits, c.maxEnvelope);
    ASSERT_GE(e.state().envelope, 0);
  }
  int32_t y = 1;
  for (int n = 0; n < 96000; ++n) y = e.process(0);
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace quadrion
