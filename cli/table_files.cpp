// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/table_files.h"

#include <memory>

#include "cli/command_run.h"
#include "cli/interrupt.h"
#include "cli/measure_report.h"

namespace quadrion::cli {

// Lists and writes the optional CSV table and plot, where an empty path means not wanted.
// WriteTableFiles prepares the wanted files as temporaries, installs them together and only then
// reports their paths; a text callback runs only if its path is set.
std::vector<NamedPath> TableFileOutputs(const std::string& csvPath, const std::string& plotPath) {
  std::vector<NamedPath> outputs;
  if (!csvPath.empty()) outputs.push_back({"--csv", csvPath});
  if (!plotPath.empty()) outputs.push_back({"--plot", plotPath});
  return outputs;
}

void WriteTableFiles(std::ostream& out, const std::string& csvPath,
                     const std::function<std::string()>& csvText, const std::string& plotPath,
                     const std::function<std::string()>& plotText) {
  std::unique_ptr<TempFile> csv, plot;
  if (!csvPath.empty()) csv = PrepareTextFile(csvPath, csvText());
  if (!plotPath.empty()) plot = PrepareTextFile(plotPath, plotText());
  // The last stop before files are replaced: a throw here or in the next check leaves existing
  // ones alone, and the unique_ptrs release the temporaries.
  ThrowIfInterrupted();
  CheckStandardOutput(out);  // the report told before the files replace any
  // A file not asked for is passed as a null pointer.
  InstallAll({csv.get(), plot.get()});
  if (csv) out << "table written to " << csvPath << '\n';
  if (plot) out << "plot written to " << plotPath << '\n';
  if (csv || plot) {
    CheckStandardOutputAfter(out, csv && plot ? csvPath + " and " + plotPath + " are"
                                              : (csv ? csvPath : plotPath) + " is");
  }
}

}  // namespace quadrion::cli
