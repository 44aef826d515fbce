// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What every command does around its work: the error message with the
// command's name and the exit status it gives, a signal's exit status
// whatever error the signal caused, and standard output checked, since for
// some commands it is the whole result.
#include <functional>
#include <ostream>
#include <string>

#include "cli/libraries.h"
#include "cli/progress.h"
#include "io/run_hooks.h"

namespace quadrion::cli {

// Flushes `out` and throws a Failure when any write to it has failed.
void CheckStandardOutput(std::ostream& out);
// The same once outputs are in place: the message says that `written` (such
// as "out.flac is") stands all the same.
void CheckStandardOutputAfter(std::ostream& out, const std::string& written);

// The hooks a command hands a library run: the signal flag is its
// cancellation, signals go to the thread that reads, and `progress` (when
// given) draws its stages.
io::RunHooks CommandHooks(Progress* progress = nullptr);

// Runs `body`; returns 0, or the exit status of what it threw, after telling err.
// `progressShown`: a progress bar may stand on err's last line.
int RunCommand(const std::string& name, std::ostream& out, std::ostream& err, bool progressShown,
               const std::function<void()>& body);

}  // namespace quadrion::cli
