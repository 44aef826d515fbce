// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli analyze INPUT: the check of a new transfer (see transfer_analysis.h).
#include <ostream>

#include "cli/libraries.h"
#include "offline/transfer_analysis.h"

namespace quadrion::cli {

int RunAnalyze(const AnalyzeOptions& options, bool progressShown, std::ostream& out,
               std::ostream& err);

}  // namespace quadrion::cli
