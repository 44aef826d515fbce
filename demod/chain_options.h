// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <cstdint>

#include "dsp/difference_model.h"

namespace quadrion {

inline constexpr int32_t kSumDelayLength = 44;
inline constexpr double kMaxSumDelay = 200.0;

// The difference path's model. kSpecified: the playback equaliser, as the
// window's chain has it. kDocumented: the FM/PM transition's single pole and
// the sliding-shelf expander (demod/documented_path.h), for records cut as the
// disc format is described.
enum class DiffEq { kSpecified, kDocumented };

struct DiffPathModel {
  DiffEq eq = DiffEq::kSpecified;
  double transitionHz = kDefaultTransitionHz;
  // The expander's reference level: the peak deviation (Hz) of a tone below
  // the transition that is 0 dB re reference.
  double referenceHz = kDefaultReferenceHz;
  double attackMs = kDefaultAttackMs;
  double releaseMs = kDefaultReleaseMs;

  bool operator==(const DiffPathModel&) const = default;
};

// Opt-in departures from the chain as the window runs it by default.
struct ChainOptions {
  // The sum path's delay per side (0 left, 1 right), 0 to kMaxSumDelay samples;
  // a fraction adds a fractional-delay filter after the delay line.
  std::array<double, 2> sumDelay{kSumDelayLength, kSumDelayLength};
  // The wide difference band: carrier band-pass and I/Q low-pass passing the
  // difference signal to 15 kHz (dsp/wide_tables.h).
  bool wide = false;
  DiffPathModel diffPath{};
  // Front and rear words held at full scale where the matrix would wrap, and
  // counted (SideChain::clipped).
  bool saturate = false;
  // The sum and difference paths with fraction bits below their 16-bit steps
  // and the low byte of a 24-bit input, saturating where they would wrap
  // (demod/fine_sections.h); with the specified difference path only.
  bool fineWords = false;

  bool operator==(const ChainOptions&) const = default;
  // True when the chain is exactly the default one.
  bool IsDefault() const { return *this == ChainOptions{}; }
};

}  // namespace quadrion
