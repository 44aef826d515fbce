// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The measurement as a table on the terminal, a CSV file and an SVG plot.
#include <memory>
#include <ostream>
#include <string>

#include "cli/libraries.h"
#include "io/temp_file.h"
#include "offline/measure.h"

namespace quadrion::cli {

void WriteTable(const MeasureTable& table, std::ostream& out);
std::string CsvText(const MeasureTable& table);
std::string PlotSvg(const MeasureTable& table);

// The text written to a temporary file beside `path`, finished and checked,
// ready for InstallAll. Throws a Failure naming the file.
std::unique_ptr<TempFile> PrepareTextFile(const std::string& path, const std::string& text);

}  // namespace quadrion::cli
