// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <cstdint>

namespace quadrion {

inline constexpr int32_t kSumDelayLength = 44;
inline constexpr double kMaxSumDelay = 200.0;

// Opt-in departures from the chain as the window runs it by default.
struct ChainOptions {
  // The sum path's delay per side (0 left, 1 right), 0 to kMaxSumDelay samples;
  // a fraction adds a fractional-delay filter after the delay line.
  std::array<double, 2> sumDelay{kSumDelayLength, kSumDelayLength};
  // The wide difference band: carrier band-pass and I/Q low-pass passing the
  // difference signal to 15 kHz (dsp/wide_tables.h).
  bool wide = false;
  // Front and rear words held at full scale where the matrix would wrap, and
  // counted (SideChain::clipped).
  bool saturate = false;

  bool operator==(const ChainOptions&) const = default;
  // True when the chain is exactly the default one.
  bool IsDefault() const { return *this == ChainOptions{}; }
};

}  // namespace quadrion
