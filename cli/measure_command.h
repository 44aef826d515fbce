// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli measure: the tone table, printed and optionally written as CSV and plot.
#include <ostream>

#include "cli/libraries.h"
#include "offline/measure.h"

namespace quadrion::cli {

// Returns the exit status.
int RunMeasure(const MeasureOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
