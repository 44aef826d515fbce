// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The numbers the options take, read alike in every option and every locale:
// blanks around them are ignored, decimals in base 10 ("010" is ten), a
// fraction after a point. CLI11's own reading takes "010" as octal, " 5" but
// not "5 ", NaN and the infinities, and says "not in range" for what is no
// number at all. Each validator rewrites the text it accepts in a plain form
// for CLI11 to convert, so it goes on `->transform(...)`.
#include <CLI/CLI.hpp>
#include <cstdint>

namespace quadrion::cli {

// A whole number from `low` to `high`.
CLI::Validator WholeRange(int64_t low, int64_t high);
// A finite number from `low` to `high` ("-0" is 0).
CLI::Validator FiniteRange(double low, double high);

}  // namespace quadrion::cli
