// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/measure_command.h"


#include "cli/command_run.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "cli/table_files.h"

namespace quadrion::cli {

int RunMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("measure", out, err, false, [&] {
    CheckOutputPaths(TableFileOutputs(o.csvPath, o.plotPath), {});
    const MeasureTable table = RunToneTable(o, out, CommandHooks());
    WriteTable(table, out);
    WriteTableFiles(
        out, o.csvPath, [&] { return CsvText(table); }, o.plotPath, [&] { return PlotSvg(table); });
  });
}

}  // namespace quadrion::cli
