// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One Quadrion window at a time on a device: a second window streaming on the
// same output would mix its four channels into the first's, and one on the
// same input would play it twice. The hold is a lock on a small file in the
// user's runtime folder (rate_record.h's), named after the device; the system
// drops it when the process ends, however it ends.
#include <sys/types.h>

#include <memory>
#include <string>

namespace quadrion {

class DeviceLock {
 public:
  // Null when another process holds `device` (`holder` is then its id, 0
  // when it cannot tell); a lock that holds nothing when there is no folder
  // to keep the file in.
  static std::unique_ptr<DeviceLock> Take(const std::string& device, pid_t& holder);
  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  explicit DeviceLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock file's name for a device: letters, digits and . - _ as they are,
// the rest as %XX.
std::string DeviceLockName(const std::string& device);

}  // namespace quadrion
