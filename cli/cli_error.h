// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The exit statuses of the command line, and the one place that decides which
// a library error gives.
#include "cli/libraries.h"
#include "io/error.h"

namespace quadrion::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // processing or I/O error
inline constexpr int kExitUsage = 2;    // bad command line
// A signal that ends a run gives 128 + its number (cli/interrupt.h).

using io::Error;
using io::ErrorKind;
using io::Failure;
using io::UsageError;

// The exit status for `e`: a cancelled run is one a signal ended.
int ExitCode(const Error& e);
// The message for `e`: a cancelled run names the signal.
std::string ErrorText(const Error& e);

}  // namespace quadrion::cli
