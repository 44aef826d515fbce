// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/demod_command.h"

#include "cli/command_run.h"
#include "cli/progress.h"
#include "offline/demod_summary.h"
#include "settings/file_replacement.h"

namespace quadrion::cli {
namespace {

// Carries one demodulation from parsed options to printed summary. RunDemod runs Demodulate inside
// RunCommand; Demodulate passes the library its hooks and a callback that sorts message lines
// between out and err. The summary comes last, when DemodulateFile has returned.
void Demodulate(const DemodCommandOptions& o, std::ostream& out, std::ostream& err) {
  Progress progress(o.progress, err);
  io::RunHooks hooks = CommandHooks(&progress);
  // What was printed so far reaches standard output before the results replace any file.
  hooks.beforeInstall = [&] {
    CheckStandardOutput(out);
    // In a side-by-side batch, out is just this input's buffer, so this second check is the one
    // that reaches the real stream.
    if (o.beforeInstall) o.beforeInstall();
  };
  const DemodResult r = DemodulateFile(o, hooks, [&](DemodMessage kind, const std::string& line) {
    if (kind == DemodMessage::kResult) {
      out << line << '\n';
    } else if (kind == DemodMessage::kWarning || !o.quiet) {
      err << line << '\n';
    }
  });
  out << DemodSummary(o, r);
  std::string written = o.tracks.empty() ? o.output : "the tracks in " + FolderOf(o.output);
  if (!o.logPath.empty()) written += " and " + o.logPath;
  CheckStandardOutputAfter(out, written + (o.tracks.empty() && o.logPath.empty() ? " is" : " are"));
}

}  // namespace

int RunDemod(const DemodCommandOptions& options, std::ostream& out, std::ostream& err) {
  return RunCommand("demod", out, err, options.progress, [&] {
    try {
      Demodulate(options, out, err);
    } catch (const Error& e) {
      // The kind is kept in the new error because ExitCode picks the status from it; errors of
      // another kind pass unchanged.
      if (e.kind() != ErrorKind::kCancelled || !options.ofABatch) throw;
      throw Error(e.kind(), std::string(e.what()) + " for " + options.input);
    }
  });
}

}  // namespace quadrion::cli
