// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/fast_phase.h"

#include <cmath>

#include "demod/demodulate_sample.h"
#include "dsp/simd_level.h"

namespace quadrion {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kTanEighthPi = 0.41421356237309503;

// Error bound of AtanApprox against the library's atan2. The series below is cut
// after 15 terms at |u| <= tan(pi/8): remainder below 4.4e-14; the roundings of
// the folding and of the polynomial add a few 1e-16, the library's own error
// less than 1e-15. The bound leaves a wide margin.
constexpr double kPhaseBound = 1e-12;

// atan2(y, x) for y, x not both 0. Octant folding brings the ratio to [0, 1];
// above tan(pi/8) it is shifted by pi/4, so that |u| <= tan(pi/8) and the
// alternating series u - u^3/3 + u^5/5 - ... converges quickly. Written without
// branches so that a loop over it vectorises.
inline __attribute__((always_inline)) double AtanApprox(double y, double x) {
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  const double mx = ax > ay ? ax : ay;
  const double mn = ax > ay ? ay : ax;
  const bool shifted = mn > kTanEighthPi * mx;
  // Both inputs are floats (24-bit significands) within a factor of 2.5 of each
  // other in the shifted case, so mn - mx and mn + mx are exact: one rounding.
  // One division, its operands chosen first, keeps the loop free of branches.
  const double u = (shifted ? mn - mx : mn) / (shifted ? mn + mx : mx);
  // The series in z = u^2, 1 - z/3 + z^2/5 - ..., as two interleaved halves in
  // z^2 evaluated side by side: half the dependent chain of one Horner scheme.
  const double z = u * u;
  const double z2 = z * z;
  double even = 1.0 / 29;  // terms z^0, z^2, ..., z^14: 1, 1/5, ..., 1/29
  even = 1.0 / 25 + z2 * even;
  even = 1.0 / 21 + z2 * even;
  even = 1.0 / 17 + z2 * even;
  even = 1.0 / 13 + z2 * even;
  even = 1.0 / 9 + z2 * even;
  even = 1.0 / 5 + z2 * even;
  even = 1.0 + z2 * even;
  double odd = 1.0 / 27;  // terms z^1, z^3, ..., z^13: -1/3, -1/7, ..., -1/27
  odd = 1.0 / 23 + z2 * odd;
  odd = 1.0 / 19 + z2 * odd;
  odd = 1.0 / 15 + z2 * odd;
  odd = 1.0 / 11 + z2 * odd;
  odd = 1.0 / 7 + z2 * odd;
  odd = 1.0 / 3 + z2 * odd;
  const double p = even - z * odd;
  double r = u * p;
  r = shifted ? r + kQuarterPi : r;
  r = ay > ax ? kHalfPi - r : r;
  r = x < 0 ? kPi - r : r;
  return y < 0 ? -r : r;
}

// The phase conversion of PhaseOfIQ, trunc(RN(F * 32768 / pi)) with F the angle
// rounded to float, bracketed without its division: y = RN(F * K) with K = 32768
// * RN(1 / pi) (exact, a power-of-two multiple) is within 2e-12 (the rounding of
// 1 / pi) plus 3.7e-12 (its own rounding, |y| <= 32769) of F * 32768 / pi, and
// the rounded quotient within 3.7e-12: they differ by less than 1e-11, far
// inside kQuotientBound.
constexpr double kPhaseScale = 32768.0 * (1.0 / kPi);
constexpr double kQuotientBound = 1e-9;

// The conversion at an angle, less or plus the bound: the phase lies between them.
inline __attribute__((always_inline)) int32_t PhaseBelow(double a) {
  const auto f = static_cast<double>(static_cast<float>(a));
  return static_cast<int32_t>(f * kPhaseScale - kQuotientBound);
}
inline __attribute__((always_inline)) int32_t PhaseAbove(double a) {
  const auto f = static_cast<double>(static_cast<float>(a));
  return static_cast<int32_t>(f * kPhaseScale + kQuotientBound);
}

inline __attribute__((always_inline)) int32_t SettledPhase(int32_t i, int32_t q) {
  const auto y = static_cast<double>(static_cast<float>(i));
  const auto x = static_cast<double>(static_cast<float>(q));
  // 0/0 would make the approximation NaN; the library decides that pair.
  const bool zero = (i | q) == 0;
  const double a = AtanApprox(y, zero ? 1.0 : x);
  // Rounding to float, scaling by a positive constant and truncating never
  // decrease, so the phase at any angle within the bound of a lies between these.
  const int32_t lo = PhaseBelow(a - kPhaseBound);
  const int32_t hi = PhaseAbove(a + kPhaseBound);
  return ((lo == hi) & !zero) ? lo : kPhaseUnsettled;
}

}  // namespace

int32_t FastPhaseOfIQ(int32_t i, int32_t q) {
  const int32_t p = SettledPhase(i, q);
  return p != kPhaseUnsettled ? p : PhaseOfIQ(i, q);
}

namespace {

inline __attribute__((always_inline)) void PhaseLoop(const int32_t* i, const int32_t* q,
                                                     int32_t* phase, int count) {
  for (int n = 0; n < count; ++n) phase[n] = SettledPhase(i[n], q[n]);
}

void PhaseLoopBaseline(const int32_t* i, const int32_t* q, int32_t* phase, int count) {
  PhaseLoop(i, q, phase, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void PhaseLoopAvx2(const int32_t* i, const int32_t* q, int32_t* phase,
                                        int count) {
  PhaseLoop(i, q, phase, count);
}

QUADRION_TARGET_AVX512 void PhaseLoopAvx512(const int32_t* i, const int32_t* q, int32_t* phase,
                                            int count) {
  PhaseLoop(i, q, phase, count);
}
#endif

}  // namespace

PhaseBlockFn PhaseBlockAt(SimdLevel level) {
  static const PerLevel<PhaseBlockFn> kTable =
      QUADRION_PER_LEVEL(PhaseLoopBaseline, PhaseLoopAvx2, PhaseLoopAvx512, PhaseLoopAvx512);
  return AtLevel(kTable, level);
}

}  // namespace quadrion
