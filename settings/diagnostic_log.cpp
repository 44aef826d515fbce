// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/diagnostic_log.h"

#include <charconv>

namespace quadrion {
namespace {
// Lines go to the disk in large pieces: a block writes up to 24000 of them.
constexpr size_t kLogBufferBytes = 1 << 20;
}  // namespace

size_t FormatLogLine(const LogRecord& r, char* out) {
  char* p = out;
  char* const end = out + kMaxLogLineBytes;
  const int32_t values[4] = {r.inSample, r.carrierBand, r.scaledSum, r.diffTerm};
  for (int i = 0; i < 4; ++i) {
    p = std::to_chars(p, end, values[i]).ptr;
    *p++ = i < 3 ? ',' : '\r';
  }
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

DiagnosticLog::~DiagnosticLog() {
  std::lock_guard<std::mutex> lock(logLock);
  CloseFile();
}

bool DiagnosticLog::Open(const std::string& path, std::atomic<bool>& enabled) {
  std::lock_guard<std::mutex> lock(logLock);
  enabled = false;
  CloseFile();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  buffer_ = std::make_unique<char[]>(kLogBufferBytes);
  std::setvbuf(f, buffer_.get(), _IOFBF, kLogBufferBytes);
  file_ = f;
  enabled = true;
  return true;
}

void DiagnosticLog::Close(std::atomic<bool>& enabled) {
  std::lock_guard<std::mutex> lock(logLock);
  enabled = false;
  CloseFile();
}

bool DiagnosticLog::IsOpen() const {
  std::lock_guard<std::mutex> lock(logLock);
  return file_ != nullptr;
}

void DiagnosticLog::WriteRecord(const LogRecord& record) {
  char line[kMaxLogLineBytes];
  const size_t n = FormatLogLine(record, line);
  std::lock_guard<std::mutex> lock(logLock);
  // The file is open exactly while the flag is set (both change under the lock).
  if (file_) std::fwrite(line, 1, n, file_);
}

void DiagnosticLog::CloseFile() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  buffer_.reset();
}

}  // namespace quadrion
