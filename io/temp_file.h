// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file written under a temporary name beside the file it will replace and
// renamed onto it only when complete and checked: a failure or an interrupt
// never leaves a partial file and never harms one that already stands there.
// An output path that is a symbolic link keeps the link: the file it points
// to is replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quadrion::io {

class TempFile {
 public:
  // Creates the temporary file; throws a Failure that names the folder.
  explicit TempFile(std::string finalPath);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  // As the user named it, for messages.
  const std::string& finalPath() const { return finalPath_; }
  const std::string& tempPath() const { return tempPath_; }
  // The file Install replaces: finalPath() with its links followed.
  const std::string& target() const { return target_; }

  // Writes every byte; throws a Failure naming the file.
  void Write(std::string_view bytes);
  // Flushes the file to the disk, checks that it holds `expectedBytes` when
  // given, gives it the mode of the file it replaces (a new file's mode when
  // there is none) and closes it. Throws a Failure; the temporary is removed then.
  void Finish(std::optional<int64_t> expectedBytes = std::nullopt);
  // Renames the finished file onto its target. Throws a Failure.
  void Install();
  void Commit() {
    Finish();
    Install();
  }
  // Closes and removes the temporary (also done by the destructor).
  void Discard();

 private:
  [[noreturn]] void Fail(const std::string& problem);

  std::string finalPath_;
  std::string target_;  // finalPath_ with its links followed
  std::string tempPath_;
  int fd_ = -1;
  bool installed_ = false;
};

// After a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) removes every
// temporary file not yet installed, then lets the signal take its course as
// before (the default, or a sanitizer's report). Idempotent.
void RemoveTempFilesOnFault();
// Removes every temporary file not yet installed, from any thread and at any
// moment (the Windows console handler, when the process is about to be ended).
void RemoveLiveTempFiles();

// True when both paths name the same existing file (through links or not).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace quadrion::io
