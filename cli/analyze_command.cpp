// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/analyze_command.h"

#include <cstdint>

#include "cli/analyze_report.h"
#include "cli/command_run.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "cli/table_files.h"

namespace quadrion::cli {

// Does all its work in the callback given to RunCommand: it checks the table paths, analyses the
// input, then writes the text report to out, the warnings to err and the tables last.
int RunAnalyze(const AnalyzeOptions& o, bool progressShown, std::ostream& out, std::ostream& err) {
  return RunCommand("analyze", out, err, progressShown, [&] {
    // Comes before the analysis, so that a path the check rejects does not first cost a pass over
    // the input.
    CheckOutputPaths(TableFileOutputs(o.csvPath, o.plotPath), {{"INPUT", o.input}});
    Progress progress(progressShown, err);
    const TransferReport r = AnalyzeTransfer(o.input, o, CommandHooks(&progress));
    out << AnalysisText(r);
    // Not hidden by --quiet: nothing in the report means what it says.
    for (const std::string& w : {r.wrapWarning, r.noCarrierWarning}) {
      if (!w.empty()) err << w << '\n';
    }
    WriteTableFiles(
        out, o.csvPath, [&] { return AnalysisCsv(r); }, o.plotPath, [&] { return AnalysisSvg(r); });
  });
}

}  // namespace quadrion::cli
