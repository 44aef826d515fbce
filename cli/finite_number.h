// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// CLI11's range checks let NaN through (every comparison with NaN is false)
// and its number parsing accepts "nan" and "inf". Every floating-point option
// takes one of these instead.
#include <CLI/CLI.hpp>

namespace quadrion::cli {

// Refuses NaN and the infinities.
CLI::Validator FiniteNumber();
// A finite number from `low` to `high`.
CLI::Validator FiniteRange(double low, double high);

}  // namespace quadrion::cli
