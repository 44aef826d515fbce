#include "cli/analyze_command.h"

#include "cli/analyze_report.h"
#include "cli/cli_error.h"
#include "cli/measure_report.h"

namespace quadrion::cli {

int RunAnalyze(const AnalyzeOptions& o, std::ostream& out, std::ostream& err) {
  try {
    InputFile in(o.input);
    Progress progress(o.progress, err);
    const TransferReport r = AnalyzeTransfer(in, o, progress);
    out << AnalysisText(r);
    if (!o.csvPath.empty()) {
      WriteTextFile(o.csvPath, AnalysisCsv(r));
      out << "table written to " << o.csvPath << '\n';
    }
    if (!o.plotPath.empty()) {
      WriteTextFile(o.plotPath, AnalysisSvg(r));
      out << "plot written to " << o.plotPath << '\n';
    }
    return kExitOk;
  } catch (const CliError& e) {
    if (o.progress) err << '\n';
    err << "quadrion-cli analyze: " << e.what() << '\n';
    return e.exitCode();
  } catch (const std::exception& e) {
    err << "quadrion-cli analyze: " << e.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace quadrion::cli
