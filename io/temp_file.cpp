// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "io/error.h"
#include "settings/file_replacement.h"

namespace quadrion::io {
namespace {

// errno must be read before another call overwrites it. The callers build their whole message,
// this text included, before Fail runs Discard, whose close and unlink could change it.
std::string ErrnoText() {
  return std::strerror(errno);
}

// The temporary files that exist, for a fault handler: lock-free slots that it
// can read at any moment. A run beyond the slots (thousands of tracks) leaves
// the rest to the destructors, as without the handler.
constexpr size_t kLiveSlots = 4096;
// Each slot is null when free, or points into the tempPath_ of a living TempFile. Nothing is
// copied, so that string must not change while it is listed.
std::atomic<const char*> live[kLiveSlots];

// The exchange claims a slot in one step, so two threads cannot take the same one. A failed
// exchange stores the slot's value in `empty`, which is why it is set to null again for each slot.
void Track(const char* path) {
  for (auto& slot : live) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

// Finds the entry by address, not by text: the caller must pass the same pointer it gave to Track.
// A path that is not listed changes nothing, so Discard may repeat what Install did.
void Untrack(const char* path) {
  for (auto& slot : live) {
    const char* p = path;
    if (slot.compare_exchange_strong(p, nullptr)) return;
  }
}

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
#ifdef _WIN32
// The C runtime's signals: faults reach them through Windows' exceptions.
void (*before[NSIG])(int);
#else
struct sigaction before[NSIG];
#endif

// The files go first, because the restored disposition may end the process. `before` holds entries
// just for the signals in kFaults, which are the ones this handler is installed for.
extern "C" void OnFault(int signal) {
  RemoveLiveTempFiles();
#ifdef _WIN32
  std::signal(signal, before[signal]);
#else
  // Raised again on return (blocked meanwhile), to the disposition found at start.
  sigaction(signal, &before[signal], nullptr);
#endif
  raise(signal);
}

}  // namespace

void RemoveLiveTempFiles() {
  for (auto& slot : live) {
    if (const char* p = slot.load()) unlink(p);
  }
}

// stat follows links, and device and inode together identify a file. If either path does not exist
// the answer is false, even for two equal strings.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// target_ is made from the member, since the parameter has been moved from; this relies on
// finalPath_ being declared first. Tracking comes last, once the file exists and its name is
// final.
TempFile::TempFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), target_(LinkTarget(finalPath_)) {
  fd_ = CreateFileBeside(target_, &tempPath_);
  if (fd_ < 0) {
    throw Failure("cannot write " + finalPath_ + ": cannot create a file in the folder " +
                  FolderOf(target_) + ": " + ErrnoText());
  }
  Track(tempPath_.c_str());
}

void RemoveTempFilesOnFault() {
  static std::atomic<bool> installed{false};
  // A second pass would save OnFault itself in `before`, and a fault would then restore and raise
  // the same handler again.
  if (installed.exchange(true)) return;
#ifdef _WIN32
  for (const int s : kFaults) before[s] = std::signal(s, OnFault);
#else
  struct sigaction action {};
  action.sa_handler = OnFault;
  sigemptyset(&action.sa_mask);
  for (const int s : kFaults) sigaction(s, &action, &before[s]);
#endif
}

TempFile::~TempFile() {
  Discard();
}

void TempFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // An empty tempPath_ marks the object as done, so a repeated call does nothing. The slot is
  // released before the string it points into is cleared.
  if (!tempPath_.empty()) {
    Untrack(tempPath_.c_str());
    if (!installed_) unlink(tempPath_.c_str());
  }
  tempPath_.clear();
}

void TempFile::Fail(const std::string& problem) {
  Discard();
  throw Failure(problem);
}

void TempFile::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) Fail("cannot write " + finalPath_ + ": " + ErrnoText());
}

void TempFile::Finish(std::optional<int64_t> expectedBytes) {
  // Errors that the writes did not report can still show here, while the old file at the target is
  // untouched.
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
  // fd_ is given up before the close, so that a failure, which goes through Discard, does not
  // close the same descriptor twice.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail("cannot write " + finalPath_ + ": " + ErrnoText());
}

void TempFile::Install() {
  // Call Finish first. Renaming onto target_ rather than finalPath_ is what leaves a symbolic link
  // in place.
  if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail("cannot rename the finished file to " + finalPath_ + ": " + ErrnoText());
  }
  installed_ = true;
  Untrack(tempPath_.c_str());
  SyncFolderOf(target_);
}

}  // namespace quadrion::io
