// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quadrion {
namespace {

// Replaces a file by building its successor beside it and renaming that into place. ReplaceFile
// leads: LinkTarget finds the real file, CreateFileBeside opens the temporary one, WriteAll and
// fsync put the bytes on the disk, TakeModeOf carries over the permissions, and rename makes the
// change visible. The temporary file shares the target's folder because a rename cannot cross
// volumes.
constexpr std::string_view kTempSuffix = ".part-XXXXXX";
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

// The end of the folder part, drive letter included ("C:name").
size_t FolderEnd(const std::string& path) {
  const size_t slash = path.find_last_of(kPathSeparators);
#ifdef _WIN32
  // The colon acts as the separator, so "C:name" splits into folder "C:" and name "name".
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') return 1;
#endif
  return slash;
}

std::string NameOf(const std::string& path) {
  const size_t slash = FolderEnd(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  // umask can be read only by setting it, so the old value is put back at once. A mask of 022
  // gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = FolderEnd(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
#ifdef _WIN32
  // "C:name" lies in the drive's current folder, "C:\\name" in its root.
  if (path[1] == ':' && slash <= 2) return path.substr(0, slash == 1 ? 2 : 3);
#endif
  return path.substr(0, slash);
}

std::string LinkTarget(const std::string& path) {
  std::string p = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // One byte more than the link's stated length: a buffer filled to the end means the target may
    // be cut off, and the link's own path is returned instead.
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = readlink(p.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return p;
    const std::string next(buffer.data(), static_cast<size_t>(n));
    // A relative target counts from the link's folder: "/a/b" pointing to "c" leads to "/a/c".
    p = next[0] == '/' ? next : FolderOf(p) + "/" + next;
  }
  return p;
}

int CreateFileBeside(const std::string& target, std::string* tempPath) {
  const std::string folder = FolderOf(target);
  std::string name = NameOf(target);
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  // With a limit of 255, 1 for the dot and 12 for the suffix leave 242 bytes of the name.
  const size_t room = static_cast<size_t>(limit) - 1 - kTempSuffix.size();  // 1 for the dot
  if (name.size() > room) name.resize(room);
#ifdef _WIN32
  const std::string join = folder.back() == ':' ? "" : "/";  // "C:" is a drive's current folder
#else
  const std::string join = "/";
#endif
  std::string pattern = folder + join + "." + name + std::string(kTempSuffix);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) *tempPath = pattern;
  return fd;
}

bool TakeModeOf(int fd, const std::string& target) {
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return fchmod(fd, NewFileMode()) == 0;
  if (geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0)) {
    // Root replacing a user's file leaves it the user's.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) return false;
  }
  // After fchown, since a change of owner can clear the set-user-ID and set-group-ID bits.
  return fchmod(fd, st.st_mode & 07777) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write of 0 bytes makes no progress and would repeat for ever, so it counts as an error.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = LinkTarget(path);
  std::string temp;
  const int fd = CreateFileBeside(target, &temp);
  if (fd < 0) return false;
  // The bytes are flushed before the rename; otherwise a crash could leave the new name on
  // unwritten data.
  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0 && TakeModeOf(fd, target);
  // Kept because close and unlink may change errno before it is reported.
  int error = errno;
  // Closed before the rename, and its result counts, as some file systems report a failed write
  // only here.
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  SyncFolderOf(target);
  return true;
}

}  // namespace quadrion
