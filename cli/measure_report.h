// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
// The measurement as a table on the terminal, a CSV file and an SVG plot.
#include <memory>
#include <ostream>
#include <string>

#include "cli/libraries.h"
#include "io/temp_file.h"
#include "offline/measure.h"

namespace quadrion::cli {

void WriteTable(const MeasureTable& table, std::ostream& out);
// The tone on LF through the playback curve (tables[0]) and the documented
// difference path (tables[1]): its separation from LR and its level.
void WriteModelTables(const std::array<MeasureTable, 2>& tables, std::ostream& out);
std::string CsvText(const MeasureTable& table);
std::string PlotSvg(const MeasureTable& table);

// The text written to a temporary file beside `path`, finished and checked,
// ready for InstallAll. Throws a Failure naming the file.
std::unique_ptr<TempFile> PrepareTextFile(const std::string& path, const std::string& text);

}  // namespace quadrion::cli
