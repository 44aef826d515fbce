// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/finite_number.h"

#include <cmath>

namespace quadrion::cli {

CLI::Validator FiniteNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0;
        // Text that is no number at all is left to the option's own conversion.
        if (!CLI::detail::lexical_cast(text, value) || std::isfinite(value)) return {};
        return "Value " + text + " is not a finite number";
      },
      "FINITE");
}

CLI::Validator FiniteRange(double low, double high) {
  return FiniteNumber() & CLI::Range(low, high);
}

}  // namespace quadrion::cli
