// SPDX-License-Identifier: GPL-2.0-or-later
// The fast phase step against PhaseOfIQ over random and adversarial (I, Q) pairs.
#include "demod/fast_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "demod/demodulate_sample.h"
#include "dsp/simd_level.h"

namespace quadrion {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct Pair {
  int32_t i, q;
};

// Checks both entry points on every pair; returns how many the approximation
// left to the library at the level that left the most.
int64_t CheckPairs(const std::vector<Pair>& pairs) {
  std::vector<int32_t> is, qs, block(pairs.size());
  for (const Pair& p : pairs) {
    is.push_back(p.i);
    qs.push_back(p.q);
  }
  std::vector<int32_t> want(pairs.size());
  for (size_t n = 0; n < pairs.size(); ++n) {
    want[n] = PhaseOfIQ(pairs[n].i, pairs[n].q);
    EXPECT_EQ(FastPhaseOfIQ(pairs[n].i, pairs[n].q), want[n]) << pairs[n].i << ", " << pairs[n].q;
    if (::testing::Test::HasFailure()) return 0;
  }
  // The block version at every vector level this CPU has.
  int64_t most = 0;
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    PhaseBlockAt(static_cast<SimdLevel>(level))(is.data(), qs.data(), block.data(),
                                                static_cast<int>(pairs.size()));
    int64_t unsettled = 0;
    for (size_t n = 0; n < pairs.size(); ++n) {
      if (block[n] == kPhaseUnsettled) {
        ++unsettled;
        continue;
      }
      EXPECT_EQ(block[n], want[n]) << pairs[n].i << ", " << pairs[n].q << " at level " << level;
      if (::testing::Test::HasFailure()) return 0;
    }
    most = std::max(most, unsettled);
  }
  return most;
}

int32_t Clamp(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, kMin, kMax));
}

TEST(FastPhase, RandomPairsOverTheFullRange) {
  std::mt19937_64 rng(7);
  std::vector<Pair> pairs;
  for (int n = 0; n < 400000; ++n) {
    // Full range, then magnitudes spread over every power of two.
    pairs.push_back({static_cast<int32_t>(rng()), static_cast<int32_t>(rng())});
    const int si = static_cast<int>(rng() % 32), sq = static_cast<int>(rng() % 32);
    pairs.push_back({static_cast<int32_t>(rng()) >> si, static_cast<int32_t>(rng()) >> sq});
  }
  // The library decides about one pair in two thousand here (the small ones
  // fall near the steps more often): a level that settles far fewer is as
  // exact, but runs at the library's speed.
  EXPECT_LT(CheckPairs(pairs), static_cast<int64_t>(pairs.size() / 200));
}

TEST(FastPhase, AxesDiagonalsAndSmallMagnitudes) {
  std::vector<Pair> pairs;
  for (int32_t i = -64; i <= 64; ++i) {
    for (int32_t q = -64; q <= 64; ++q) pairs.push_back({i, q});
  }
  for (int64_t m = 1; m <= kMax; m = m * 3 + 1) {
    for (int64_t v : {m, -m, m + 1, -m - 1}) {
      const int32_t x = Clamp(v);
      pairs.insert(pairs.end(), {{x, 0},
                                 {0, x},
                                 {x, x},
                                 {x, -x},
                                 {x, Clamp(int64_t{x} + 1)},
                                 {Clamp(int64_t{x} - 1), x},
                                 {-x, Clamp(-int64_t{x} + 1)}});
    }
  }
  for (int32_t a : {kMin, kMin + 1, kMax, kMax - 1, -1, 1}) {
    for (int32_t b : {kMin, kMin + 1, kMax, kMax - 1, -1, 1, 0}) {
      pairs.insert(pairs.end(), {{a, b}, {b, a}});
    }
  }
  CheckPairs(pairs);
}

// Pairs on the rays where the phase steps from one integer to the next: the
// angle at which the rounding to float moves past k * pi / 32768. Best rational
// approximations of the ray's slope put (I, Q) within about 1/Q^2 of it, closer
// than the approximation's bound, so the library's atan2 has to decide them.
TEST(FastPhase, PairsOnThePhaseSteps) {
  constexpr double kPi = 3.141592653589793;
  std::vector<Pair> pairs;
  for (int32_t k = -32768; k <= 32768; k += 3) {
    // The largest float whose phase is below k (for k > 0; mirrored below 0)
    // and the next float up: the step lies halfway between them.
    const double target = std::abs(k) * kPi / 32768.0;
    auto f = static_cast<float>(target);
    while (static_cast<int32_t>(static_cast<double>(f) * 32768.0 / kPi) >= std::abs(k) && f > 0) {
      f = std::nextafter(f, 0.0f);
    }
    while (static_cast<int32_t>(static_cast<double>(std::nextafter(f, 4.0f)) * 32768.0 / kPi) <
           std::abs(k)) {
      f = std::nextafter(f, 4.0f);
    }
    double edge = (static_cast<double>(f) + std::nextafter(f, 4.0f)) / 2;
    if (k < 0) edge = -edge;
    const double s = std::sin(edge), c = std::cos(edge);
    const bool steep = std::abs(s) > std::abs(c);
    // Continued fraction of the slope |s / c| (or |c / s|): convergents p / r.
    double x = steep ? std::abs(c / s) : std::abs(s / c);
    int64_t p0 = 1, p1 = static_cast<int64_t>(std::floor(x)), r0 = 0, r1 = 1;
    for (int step = 0; step < 40 && r1 < (int64_t{1} << 31); ++step) {
      const int64_t si = s < 0 ? -1 : 1, sq = c < 0 ? -1 : 1;
      const int64_t along = steep ? r1 : p1, across = steep ? p1 : r1;  // |I| and |Q|
      for (int64_t d : {-1, 0, 1}) {
        pairs.push_back(
            {Clamp(si * (steep ? along : along + d)), Clamp(sq * (steep ? across + d : across))});
      }
      const double frac = x - std::floor(x);
      if (frac < 1e-18) break;
      x = 1 / frac;
      const auto a = static_cast<int64_t>(std::floor(x));
      const int64_t p2 = a * p1 + p0, r2 = a * r1 + r0;
      p0 = p1, p1 = p2, r0 = r1, r1 = r2;
    }
  }
  const int64_t unsettled = CheckPairs(pairs);
  // The sweep must reach the pairs the library decides, or it proves little.
  EXPECT_GT(unsettled, 0);
}

}  // namespace
}  // namespace quadrion
