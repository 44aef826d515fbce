// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one error the offline libraries throw: a message for the person who
// asked, and what kind of trouble it is, which a front end maps to its own
// terms (the command line to an exit status).
#include <stdexcept>
#include <string>

namespace quadrion::io {

enum class ErrorKind {
  kFailure,    // processing or I/O
  kUsage,      // the request itself is wrong (a path, a format, a number)
  kCancelled,  // the caller asked the run to stop
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

inline Error Failure(const std::string& message) {
  return {ErrorKind::kFailure, message};
}
inline Error UsageError(const std::string& message) {
  return {ErrorKind::kUsage, message};
}
// What a run stopped by its caller throws; nothing it was writing is installed.
inline Error Cancelled() {
  return {ErrorKind::kCancelled, "no output written"};
}

}  // namespace quadrion::io
