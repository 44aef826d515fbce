// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The CSV table and the SVG plot that analyze and measure write beside their
// report (--csv, --plot; an empty path: not asked for).
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/libraries.h"
#include "io/output_transaction.h"

namespace quadrion::cli {

// Those asked for, as outputs for CheckOutputPaths.
std::vector<NamedPath> TableFileOutputs(const std::string& csvPath, const std::string& plotPath);

// Once the report is on `out`: both files complete before either replaces
// one, then where they went.
void WriteTableFiles(std::ostream& out, const std::string& csvPath,
                     const std::function<std::string()>& csvText, const std::string& plotPath,
                     const std::function<std::string()>& plotText);

}  // namespace quadrion::cli
