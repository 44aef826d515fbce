// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The separation that balances a side's matrix: the difference term's level
// over the sum term's. At that position a channel alone gives front and rear
// sum and difference contributions of equal size, so that one of them cancels.
#include <optional>

namespace quadrion {

// diffLevel / sumLevel, or none without a measurable sum term. Integer levels
// divide truncating, as the window's Auto buttons have always done.
template <typename Level>
std::optional<Level> SeparationRatio(Level diffLevel, Level sumLevel) {
  if (!(sumLevel > 0)) return std::nullopt;
  return diffLevel / sumLevel;
}

}  // namespace quadrion
