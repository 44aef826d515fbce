/*
 * Writes a file under a temporary name and puts it in place by a rename. The order is Write,
 * Finish, then Install; failures in these go through Fail, which discards the temporary before
 * throwing.
 */
#include "cli/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_error.h"
#include "settings/file_replacement.h"

namespace quadrion::cli {
namespace {

std::string ErrnoText() {
  return std::strerror(errno);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Paths are compared by device and inode. If either doesn't exist the answer is false, even for
  // two equal texts.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TempFile::TempFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), target_(LinkTarget(finalPath_)) {
  // Creating it beside target_ keeps both names on one file system, which rename requires.
  fd_ = CreateFileBeside(target_, &tempPath_);
  if (fd_ < 0) {
    throw Failure("cannot write " + finalPath_ + ": cannot create a file in the folder " +
                  FolderOf(target_) + ": " + ErrnoText());
  }
}

TempFile::~TempFile() {
  Discard();
}

// Can be repeated, since descriptor and name are cleared.
void TempFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!installed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

// The caller builds the message first, because close and unlink here may change errno.
void TempFile::Fail(const std::string& problem) {
  Discard();
  throw Failure(problem);
}

void TempFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) Fail("cannot write " + finalPath_ + ": " + ErrnoText());
}

void TempFile::Finish(std::optional<int64_t> expectedBytes) {
  if (fsync(fd_) != 0) Fail("cannot write " + finalPath_ + ": " + ErrnoText());
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fail("cannot check " + finalPath_ + ": " + ErrnoText());
  if (expectedBytes && st.st_size != *expectedBytes) {
    Fail("cannot write " + finalPath_ + ": " + std::to_string(st.st_size) + " of " +
         std::to_string(*expectedBytes) + " bytes reached the disk");
  }
  if (!TakeModeOf(fd_, target_)) {
    Fail("cannot set the mode of " + finalPath_ + ": " + ErrnoText());
  }
  const int fd = fd_;
  // Cleared first, so that Discard cannot close the descriptor again after a failed close.
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot write " + finalPath_ + ": " + ErrnoText());
}

void TempFile::Install() {
  if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail("cannot rename the finished file to " + finalPath_ + ": " + ErrnoText());
  }
  installed_ = true;
  SyncFolderOf(target_);
}

}  // namespace quadrion::cli
