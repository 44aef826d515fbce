// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The diagnostic sample log: one line of four integers per left-channel frame.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "demod/block_processor.h"

namespace quadrion {

inline constexpr const char* kLogFileName = "test.csv";
// Four values of up to 11 characters, three commas, CR and LF.
inline constexpr size_t kMaxLogLineBytes = 49;

// Formats "%d,%d,%d,%d\r\n" into out (at least kMaxLogLineBytes); returns the length.
size_t FormatLogLine(const LogRecord& record, char* out);

// Owns the log file. The switch is the demodulator's logEnabled flag, passed to
// Open and Close, which set it under logLock: the file is open before the flag
// rises and the flag falls before the file closes, so no record is cut short.
class DiagnosticLog : public LogRecordSink {
 public:
  DiagnosticLog() = default;
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;
  // Flushes and closes a log still open when the program ends.
  ~DiagnosticLog() override;

  // Creates or empties the file; true and `enabled` set when it opened.
  bool Open(const std::string& path, std::atomic<bool>& enabled);
  // Clears `enabled`, then writes out the buffered lines and closes the file.
  void Close(std::atomic<bool>& enabled);
  bool IsOpen() const;

  // Worker side: one record, complete, under logLock; nothing when closed.
  void WriteRecord(const LogRecord& record) override;

 private:
  void CloseFile();

  mutable std::mutex logLock;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace quadrion
