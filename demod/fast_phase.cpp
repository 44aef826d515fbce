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

// Error bound of AtanApprox against the true angle. The series below is cut
// after 15 terms at |u| <= tan(pi/8): remainder below 4.4e-14; the roundings of
// the folding and of the polynomial add a few 1e-16. The bound leaves a wide margin.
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
  const double z = u * u;
  double p = 1.0 / 29;
  p = 1.0 / 27 - z * p;
  p = 1.0 / 25 - z * p;
  p = 1.0 / 23 - z * p;
  p = 1.0 / 21 - z * p;
  p = 1.0 / 19 - z * p;
  p = 1.0 / 17 - z * p;
  p = 1.0 / 15 - z * p;
  p = 1.0 / 13 - z * p;
  p = 1.0 / 11 - z * p;
  p = 1.0 / 9 - z * p;
  p = 1.0 / 7 - z * p;
  p = 1.0 / 5 - z * p;
  p = 1.0 / 3 - z * p;
  p = 1.0 - z * p;
  double r = u * p;
  r = shifted ? r + kQuarterPi : r;
  r = ay > ax ? kHalfPi - r : r;
  r = x < 0 ? kPi - r : r;
  return y < 0 ? -r : r;
}

// The phase conversion of PhaseOfIQ applied to an angle.
inline __attribute__((always_inline)) int32_t PhaseOfAngle(double a) {
  const auto angle = static_cast<float>(a);
  return static_cast<int32_t>(static_cast<double>(angle) * 32768.0 / kPi);
}

inline __attribute__((always_inline)) int32_t SettledPhase(int32_t i, int32_t q) {
  const auto y = static_cast<double>(static_cast<float>(i));
  const auto x = static_cast<double>(static_cast<float>(q));
  // 0/0 would make the approximation NaN; the library decides that pair.
  const bool zero = (i | q) == 0;
  const double a = AtanApprox(y, zero ? 1.0 : x);
  const int32_t lo = PhaseOfAngle(a - kPhaseBound);
  const int32_t hi = PhaseOfAngle(a + kPhaseBound);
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
  switch (level) {
#if QUADRION_HAVE_SIMD_LEVELS
    case SimdLevel::kAvx512:
      return PhaseLoopAvx512;
    case SimdLevel::kAvx2:
      return PhaseLoopAvx2;
#endif
    default:
      return PhaseLoopBaseline;
  }
}

void PhaseBlock(const int32_t* i, const int32_t* q, int32_t* phase, int count) {
  PhaseBlockAt(ActiveSimdLevel())(i, q, phase, count);
}

}  // namespace quadrion
