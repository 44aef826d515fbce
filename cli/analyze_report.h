// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The analysis of a transfer as a table on the terminal, a CSV file and an SVG plot.
#include <string>

#include "cli/libraries.h"
#include "offline/transfer_analysis.h"

namespace quadrion::cli {

std::string AnalysisText(const TransferReport& r);
// One row per interval, both sides.
std::string AnalysisCsv(const TransferReport& r);
// Carrier level of both sides against time, drop-outs shaded.
std::string AnalysisSvg(const TransferReport& r);

}  // namespace quadrion::cli
