#pragma once
// The measurement as a table on the terminal, a CSV file and an SVG plot.
#include <ostream>
#include <string>

#include "cli/measure.h"

namespace quadrion::cli {

void WriteTable(const MeasureTable& table, std::ostream& out);
std::string CsvText(const MeasureTable& table);
std::string PlotSvg(const MeasureTable& table);

// Written under a temporary name and renamed; throw a Failure naming the file.
void WriteCsvFile(const MeasureTable& table, const std::string& path);
void WritePlotFile(const MeasureTable& table, const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace quadrion::cli
