/*
 * Gathers formatted log lines in a memory buffer and writes them to a temporary file when room
 * runs short; a write error is kept, not thrown, until CheckWritten or Commit reports it.
 */
#include "cli/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings/diagnostic_log.h"
#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {
constexpr size_t kBufferBytes = 1 << 20;
}  // namespace

LogFile::LogFile(const std::string& path) : temp_(path), buffer_(kBufferBytes) {}

void LogFile::WriteRecord(const LogRecord& record) {
  // FormatLogLine writes straight into the buffer, so room for the longest line must be there
  // first.
  if (buffer_.size() - used_ < kMaxLogLineBytes) Flush();
  used_ += FormatLogLine(record, buffer_.data() + used_);
}

void LogFile::Flush() {
  size_t done = 0;
  while (done < used_ && error_ == 0) {
    const ssize_t n = write(temp_.fd(), buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Emptied after an error too, so that later records still fit.
  used_ = 0;
}

void LogFile::CheckWritten() {
  if (error_ != 0)
    throw Failure("cannot write " + temp_.finalPath() + ": " + std::strerror(error_));
}

void LogFile::Commit() {
  Flush();
  CheckWritten();
  temp_.Commit();
}

}  // namespace quadrion::cli
