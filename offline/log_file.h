// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The diagnostic log of an offline run: the window's line format, written
// under a temporary name and renamed with the run's other outputs.
#include <string>
#include <vector>

#include "demod/block_processor.h"
#include "io/temp_file.h"

namespace quadrion::offline {

class LogFile : public LogRecordSink {
 public:
  explicit LogFile(const std::string& path);
  void WriteRecord(const LogRecord& record) override;
  // Throws a Failure when a write has failed since the last check.
  void CheckWritten();
  // Writes the rest, flushes and checks the file (see TempFile::Finish).
  void Finish();
  io::TempFile& temp() { return temp_; }

 private:
  void Flush();

  io::TempFile temp_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int64_t written_ = 0;
  int error_ = 0;
};

}  // namespace quadrion::offline
