// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio/rate_record.h"

namespace quadrion {

// Turns a device name into a file and keeps an flock on it while the returned object has the
// descriptor open. Callers must tell null (flock refused) from an object holding -1 (no file, so
// nothing is locked).
std::string DeviceLockName(const std::string& device) {
  std::string name = "device-";
  for (const char c : device) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '.' || c == '-' || c == '_') {
      name += c;
    } else {
      // Fits '%', two digits and the terminator: ':' becomes %3A. Since '%' and '/' are escaped
      // too, different devices get different names, all within one folder.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      name += hex;
    }
  }
  return name + ".lock";
}

std::unique_ptr<DeviceLock> DeviceLock::Take(const std::string& device, pid_t& holder) {
  holder = 0;
  const std::filesystem::path path = RecordPath(DeviceLockName(device));
  if (path.empty()) return std::unique_ptr<DeviceLock>(new DeviceLock(-1));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
  // after the destructor's close.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unique_ptr<DeviceLock>(new DeviceLock(-1));  // no place: no lock
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char text[32] = {};
    if (::pread(fd, text, sizeof text - 1, 0) > 0) holder = static_cast<pid_t>(std::atol(text));
    ::close(fd);
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Done only with the lock won, so a refused caller leaves the holder's id readable; truncating
  // drops leftover digits of a longer old id.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<DeviceLock>(new DeviceLock(fd));
}

DeviceLock::~DeviceLock() {
  if (fd_ >= 0) ::close(fd_);  // and the lock with it
}

}  // namespace quadrion
