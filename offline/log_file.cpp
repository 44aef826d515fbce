// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/log_file.h"

#include <cerrno>
#include <cstring>

#include "io/error.h"
#include "settings/diagnostic_log.h"
#include "settings/file_replacement.h"

namespace quadrion::offline {
namespace {
// Gathers formatted log lines in a buffer of 1 MiB and writes it out when the next line might not
// fit. A failed write is only remembered, and CheckWritten throws it later on the caller's side.
constexpr size_t kBufferBytes = 1 << 20;
}  // namespace

LogFile::LogFile(const std::string& path) : temp_(path), buffer_(kBufferBytes) {}

void LogFile::WriteRecord(const LogRecord& record) {
  if (buffer_.size() - used_ < kMaxLogLineBytes) Flush();
  used_ += FormatLogLine(record, buffer_.data() + used_);
}

void LogFile::Flush() {
  // Only the first error is kept, and nothing more is written after it.
  if (error_ == 0 && !WriteAll(temp_.fd(), std::string_view(buffer_.data(), used_))) error_ = errno;
  written_ += static_cast<int64_t>(used_);
  used_ = 0;
}

void LogFile::CheckWritten() {
  if (error_ != 0)
    throw io::Failure("cannot write " + temp_.finalPath() + ": " + std::strerror(error_));
}

void LogFile::Finish() {
  // The remainder has to go out before the check, or its failure would be missed.
  Flush();
  CheckWritten();
  temp_.Finish(written_);
}

}  // namespace quadrion::offline
