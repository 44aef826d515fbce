// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Errors that end a command, with the exit status they give.
#include <stdexcept>
#include <string>

namespace quadrion::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // processing or I/O error
inline constexpr int kExitUsage = 2;    // bad command line
// A signal that ends a run gives 128 + its number (cli/interrupt.h).

class CliError : public std::runtime_error {
 public:
  CliError(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

inline CliError UsageError(const std::string& message) {
  return {kExitUsage, message};
}
inline CliError Failure(const std::string& message) {
  return {kExitFailure, message};
}

}  // namespace quadrion::cli
