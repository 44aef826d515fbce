// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/measure_command.h"

#include <array>

#include "cli/command_run.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "cli/table_files.h"

namespace quadrion::cli {

// Runs the tone table through RunCommand and prints it, either once with the CSV and plot outputs
// or twice to compare two difference paths.
int RunMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("measure", out, err, false, [&] {
    // Comes before the tones, so that a refused path costs no measurement.
    CheckOutputPaths(TableFileOutputs(o.csvPath, o.plotPath), {});
    if (o.bothModels) {
      std::array<MeasureTable, 2> tables;
      for (int k = 0; k < 2; ++k) {
        MeasureOptions m = o;
        // Index 0 must stay the specified path: WriteModelTables heads its columns in this order.
        m.chain.diffPath.eq = k == 0 ? DiffEq::kSpecified : DiffEq::kDocumented;
        tables[k] = RunToneTable(m, out, CommandHooks());
      }
      WriteModelTables(tables, out);
      return;
    }
    const MeasureTable table = RunToneTable(o, out, CommandHooks());
    WriteTable(table, out);
    WriteTableFiles(
        out, o.csvPath, [&] { return CsvText(table); }, o.plotPath, [&] { return PlotSvg(table); });
  });
}

}  // namespace quadrion::cli
