// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "cli/cli_error.h"
#include "cli/interrupt.h"

namespace quadrion::cli {

// Turns the way a command's work ends, by return or by a standard exception, into an exit status
// and, on failure, one message on err. RunCommand checks standard output inside the same try block
// as the body, so a failed write is reported like an error of the work itself. The interrupt flag
// that CommandHooks hands to library runs is read again afterwards and overrides the status of the
// error.
void CheckStandardOutput(std::ostream& out) {
  // Cleared so that an old errno is not reported; if an earlier write failed, it may stay 0 and
  // the message then gives no reason.
  errno = 0;
  out.flush();
  if (out.fail()) {
    const int error = errno;
    throw Failure(std::string("cannot write to standard output") +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
}

void CheckStandardOutputAfter(std::ostream& out, const std::string& written) {
  try {
    CheckStandardOutput(out);
  } catch (const Error& e) {
    throw Error(e.kind(), std::string(e.what()) + "; " + written + " written all the same");
  }
}

io::RunHooks CommandHooks(Progress* progress) {
  io::RunHooks hooks;
  hooks.cancelled = [] { return InterruptRequested(); };
  hooks.readingElsewhere = [] { return std::make_shared<InterruptsToOtherThreads>(); };
  if (progress) {
    // The lambdas keep the bare pointer, so the Progress must outlive the hooks.
    hooks.begin = [progress](std::string_view stage, int64_t total) {
      progress->Begin(std::string(stage), total);
    };
    hooks.progress = [progress](int64_t done) { progress->Update(done); };
    hooks.end = [progress] { progress->End(); };
  }
  return hooks;
}

int RunCommand(const std::string& name, std::ostream& out, std::ostream& err, bool progressShown,
               const std::function<void()>& body) {
  int code = kExitOk;
  std::string message;
  try {
    body();
    CheckStandardOutput(out);
    return kExitOk;
  } catch (const Error& e) {
    code = ExitCode(e);
    message = ErrorText(e);
  } catch (const std::bad_alloc&) {
    code = kExitFailure;
    message = "not enough memory for this run";
  } catch (const std::exception& e) {
    code = kExitFailure;
    message = e.what();
  }
  // Reached only after a throw: a finished body has already returned kExitOk, even if a signal
  // came.
  if (InterruptRequested() && code != InterruptExitCode()) {
    // A signal also breaks the call it lands in; the signal is the news.
    message = InterruptText() + " (" + message + ")";
    code = InterruptExitCode();
  }
  if (progressShown) err << '\n';
  err << "quadrion-cli " << name << ": " << message << '\n';
  return code;
}

}  // namespace quadrion::cli
