// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/analyze_command.h"

#include <cstdint>
#include <memory>

#include "cli/analyze_report.h"
#include "cli/command_run.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "io/output_transaction.h"

namespace quadrion::cli {

int RunAnalyze(const AnalyzeOptions& o, bool progressShown, std::ostream& out, std::ostream& err) {
  return RunCommand("analyze", out, err, progressShown, [&] {
    std::vector<NamedPath> outputs;
    if (!o.csvPath.empty()) outputs.push_back({"--csv", o.csvPath});
    if (!o.plotPath.empty()) outputs.push_back({"--plot", o.plotPath});
    CheckOutputPaths(outputs, {{"INPUT", o.input}});
    Progress progress(progressShown, err);
    const TransferReport r = AnalyzeTransfer(o.input, o, CommandHooks(&progress));
    out << AnalysisText(r);
    // Not hidden by --quiet: nothing in the report means what it says.
    for (const std::string& w : {r.wrapWarning, r.noCarrierWarning}) {
      if (!w.empty()) err << w << '\n';
    }
    // Both files complete before either replaces one.
    std::unique_ptr<TempFile> csv, plot;
    if (!o.csvPath.empty()) csv = PrepareTextFile(o.csvPath, AnalysisCsv(r));
    if (!o.plotPath.empty()) plot = PrepareTextFile(o.plotPath, AnalysisSvg(r));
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
