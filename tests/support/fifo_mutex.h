// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quadrion {

// A mutex that serves its callers in the order they asked. The simulated
// devices' clock thread takes its lock again as soon as it lets it go; with a
// plain std::mutex a worker or UI thread waiting for the same lock can lose
// that race for good on a loaded machine. Meets BasicLockable, so it works
// with std::lock_guard, std::unique_lock and std::condition_variable_any.
class FifoMutex {
 public:
  void lock() {
    std::unique_lock guard(m_);
    const uint64_t ticket = nextTicket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard guard(m_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable turn_;
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace quadrion
