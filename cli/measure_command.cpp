// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/measure_command.h"

#include <array>
#include <memory>
#include <vector>

#include "cli/command_run.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "io/output_transaction.h"

namespace quadrion::cli {

int RunMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("measure", out, err, false, [&] {
    std::vector<NamedPath> outputs;
    if (!o.csvPath.empty()) outputs.push_back({"--csv", o.csvPath});
    if (!o.plotPath.empty()) outputs.push_back({"--plot", o.plotPath});
    CheckOutputPaths(outputs, {});
    if (o.bothModels) {
      std::array<MeasureTable, 2> tables;
      for (int k = 0; k < 2; ++k) {
        MeasureOptions m = o;
        m.chain.diffPath.eq = k == 0 ? DiffEq::kSpecified : DiffEq::kDocumented;
        tables[k] = RunToneTable(m, out, CommandHooks());
      }
      WriteModelTables(tables, out);
      return;
    }
    const MeasureTable table = RunToneTable(o, out, CommandHooks());
    WriteTable(table, out);
    // Both files complete before either replaces one.
    std::unique_ptr<TempFile> csv, plot;
    if (!o.csvPath.empty()) csv = PrepareTextFile(o.csvPath, CsvText(table));
    if (!o.plotPath.empty()) plot = PrepareTextFile(o.plotPath, PlotSvg(table));
    ThrowIfInterrupted();
    CheckStandardOutput(out);  // the report told before the files replace any
    InstallAll({csv.get(), plot.get()});
    if (csv) out << "table written to " << o.csvPath << '\n';
    if (plot) out << "plot written to " << o.plotPath << '\n';
    if (csv || plot) {
      CheckStandardOutputAfter(out, csv && plot ? o.csvPath + " and " + o.plotPath + " are"
                                                : (csv ? o.csvPath : o.plotPath) + " is");
    }
  });
}

}  // namespace quadrion::cli
