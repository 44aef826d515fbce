// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Transfers that are not the flat velocity signal of a magnetic pick-up played
// at speed, brought back to it before the chain: the playback curve of an RIAA
// phono preamp undone, a displacement pick-up's response turned into a
// velocity one, a wall's polarity flipped. Each filter is the exact inverse of
// the model `synth` makes such transfers with (`PreampCurve`,
// `DisplacementResponse`), and each is normalised to unity gain at 1 kHz.
#include <array>
#include <cstdint>
#include <string>

#include "io/transfer_source.h"

namespace quadrion::offline {

enum class InputEq { kFlat, kRiaa };
enum class Pickup { kVelocity, kDisplacement };

struct InputConditioning {
  double speed = 1.0;  // the transfer was played this many times fast (0.5: half speed)
  InputEq eq = InputEq::kFlat;
  Pickup pickup = Pickup::kVelocity;
  std::array<bool, 2> invert{};  // per wall (0 left, 1 right)

  bool Filters() const {
    return eq != InputEq::kFlat || pickup != Pickup::kVelocity || invert[0] || invert[1];
  }
  bool Any() const { return speed != 1.0 || Filters(); }
  bool operator==(const InputConditioning&) const = default;
};

// What the conditioning does, as the summary says it ("" when nothing).
std::string ConditioningText(const InputConditioning& c);

// The RIAA playback curve (time constants 3180, 318 and 75 us), each pole and
// zero mapped by z = exp(sT): a preamp's output from a flat input. Its
// inverse is stable (the zero lies inside the unit circle).
class PreampCurve {
 public:
  PreampCurve();
  double Process(double x);
  double Undo(double y);  // the inverse filter, on its own state

 private:
  double g_, z0_, p1_, p2_;
  double x1_ = 0, y1_ = 0, y2_ = 0;     // Process
  double ux1_ = 0, ux2_ = 0, uy1_ = 0;  // Undo
};

// A displacement pick-up's output relative to a velocity one: an integrator
// with a corner at kDisplacementCornerHz, so that it holds no DC; its inverse
// is a first difference.
inline constexpr double kDisplacementCornerHz = 5.0;
class DisplacementResponse {
 public:
  DisplacementResponse();
  double Process(double x);
  double Undo(double y);

 private:
  double a_, g_;
  double y1_ = 0, ux1_ = 0;
};

// The conditioning's filters on capture frames. Inversion is exact integer
// negation (the most negative sample becomes the most positive); the curves
// run in double precision, floating point before the chain's integer input,
// and are rounded to nearest and saturated to 24 bits, the same bits on every
// machine with IEEE double. Samples saturated are counted.
class ConditioningFilter : public io::CaptureFilter {
 public:
  explicit ConditioningFilter(const InputConditioning& c) : c_(c) {}
  void Apply(uint8_t* bytes, int32_t frames) override;
  void Reset() override;
  int64_t clipped() const { return clipped_; }

 private:
  InputConditioning c_;
  std::array<PreampCurve, 2> riaa_{};
  std::array<DisplacementResponse, 2> displacement_{};
  int64_t clipped_ = 0;
};

}  // namespace quadrion::offline
