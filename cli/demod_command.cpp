// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_command.h"

#include "cli/command_run.h"
#include "cli/progress.h"
#include "offline/demod_summary.h"

namespace quadrion::cli {
namespace {

// Runs the library's demodulation and sorts its messages. DemodulateFile returns once the run is
// over, so the summary is the last thing written to out; if it throws, no summary is written.
void Demodulate(const DemodCommandOptions& o, std::ostream& out, std::ostream& err) {
  Progress progress(o.progress, err);
  const DemodResult r =
      DemodulateFile(o, CommandHooks(&progress), [&](DemodMessage kind, const std::string& line) {
        // Results reach out and warnings reach err whatever quiet says; quiet holds back the notes
        // alone.
        if (kind == DemodMessage::kResult) {
          out << line << '\n';
        } else if (kind == DemodMessage::kWarning || !o.quiet) {
          err << line << '\n';
        }
      });
  out << DemodSummary(o, r);
}

}  // namespace

int RunDemod(const DemodCommandOptions& options, std::ostream& out, std::ostream& err) {
  return RunCommand("demod", out, err, options.progress, [&] { Demodulate(options, out, err); });
}

}  // namespace quadrion::cli
