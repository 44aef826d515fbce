// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/input_conditioning.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {

// Converts samples back to a flat velocity signal by running the recurrences of two playback
// models backwards. Each model has a forward filter, Process, and an inverse, Undo, which keep
// separate histories and share coefficients scaled for unity gain at 1 kHz. ConditioningFilter
// applies inversion, then the inverse curves, to interleaved 24-bit samples in place, with one
// filter of each kind per side. The history carries over from call to call, so blocks must arrive
// in order, with Reset between unrelated passes.
constexpr double kRate = kSampleRate;
constexpr double kUnityHz = 1000.0;

// A time constant becomes a pole or zero at exp(-T/seconds): at 96 kHz, 75 us gives exp(-1/7.2),
// about 0.87.
double Pole(double seconds) {
  return std::exp(-1.0 / (kRate * seconds));
}

std::complex<double> UnitDelay(double hz) {
  return std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
}

}  // namespace

std::string ConditioningText(const InputConditioning& c) {
  std::string out;
  const auto add = [&](const std::string& part) { out += (out.empty() ? "" : "; ") + part; };
  if (c.speed != 1.0) {
    add(CFormat("played at %.4g times speed: read at %.4g times its rate", c.speed, 1.0 / c.speed));
  }
  if (c.eq == InputEq::kRiaa) add("RIAA playback curve undone");
  if (c.pickup == Pickup::kDisplacement) add("displacement pick-up: +6 dB/octave restored");
  if (c.invert[0] && c.invert[1]) {
    add("both walls inverted");
  } else if (c.invert[0]) {
    add("left wall inverted");
  } else if (c.invert[1]) {
    add("right wall inverted");
  }
  return out;
}

// The gain is the reciprocal of the unscaled filter's magnitude at 1 kHz.
PreampCurve::PreampCurve() : z0_(Pole(318e-6)), p1_(Pole(3180e-6)), p2_(Pole(75e-6)) {
  const std::complex<double> d = UnitDelay(kUnityHz);
  g_ = std::abs((1.0 - p1_ * d) * (1.0 - p2_ * d) / (1.0 - z0_ * d));
}

double PreampCurve::Process(double x) {
  // y (1 - p1 D)(1 - p2 D) = g (1 - z0 D) x
  const double y = g_ * (x - z0_ * x1_) + (p1_ + p2_) * y1_ - p1_ * p2_ * y2_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

// Solves the equation in Process for x. Here ux1_ and ux2_ are past preamp outputs and uy1_ is the
// last recovered input, so ux2_ must be shifted before ux1_ is overwritten.
double PreampCurve::Undo(double y) {
  const double x = ((y - (p1_ + p2_) * ux1_ + p1_ * p2_ * ux2_) / g_) + z0_ * uy1_;
  ux2_ = ux1_;
  ux1_ = y;
  uy1_ = x;
  return x;
}

DisplacementResponse::DisplacementResponse()
    : a_(std::exp(-2.0 * std::numbers::pi * kDisplacementCornerHz / kRate)) {
  g_ = std::abs(1.0 - a_ * UnitDelay(kUnityHz));
}

double DisplacementResponse::Process(double x) {
  const double y = g_ * x + a_ * y1_;
  y1_ = y;
  return y;
}

double DisplacementResponse::Undo(double y) {
  const double x = (y - a_ * ux1_) / g_;
  ux1_ = y;
  return x;
}

void ConditioningFilter::Apply(uint8_t* bytes, int32_t frames) {
  constexpr int32_t kMax = 8388607, kMin = -8388608;
  const bool curves = c_.eq != InputEq::kFlat || c_.pickup != Pickup::kVelocity;
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const int side = i & 1;
    uint8_t* p = bytes + 3 * static_cast<int64_t>(i);
    int32_t s = ReadSample24(p) >> 8;
    // Negating -8388608 would give 8388608, one more than 24 bits hold.
    if (c_.invert[side]) s = s == kMin ? kMax : -s;
    if (curves) {
      double x = s;
      if (c_.eq == InputEq::kRiaa) x = riaa_[side].Undo(x);
      if (c_.pickup == Pickup::kDisplacement) x = displacement_[side].Undo(x);
      // In the default rounding mode ties go to the even value, so 2.5 becomes 2.
      const double r = std::nearbyint(x);
      if (r > kMax || r < kMin) {
        ++clipped_;
        s = r > kMax ? kMax : kMin;
      } else {
        s = static_cast<int32_t>(r);
      }
    }
    WriteSample24(static_cast<int32_t>(static_cast<uint32_t>(s) << 8), p);
  }
}

// Clears the filters' history but keeps the clipped count, which therefore adds up over passes.
void ConditioningFilter::Reset() {
  riaa_ = {};
  displacement_ = {};
}

}  // namespace quadrion::offline
