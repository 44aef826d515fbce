// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/events.h"

#include <condition_variable>
#include <mutex>

namespace quadrion {
namespace {

// Blocks threads on one process-wide mutex and condition variable until an event's flag is raised.
// Set raises the flag under the mutex, and the wait that finds it raised clears it before letting
// the mutex go, so one signal ends one wait.
std::mutex& EventMutex() {
  static std::mutex m;
  return m;
}

std::condition_variable& EventSignal() {
  static std::condition_variable cv;
  return cv;
}

int32_t waiters = 0;  // guarded by EventMutex()

}  // namespace

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(EventMutex());
    signalled_ = true;
  }
  // Waiters on different events sleep on this one variable; waking a single thread could pick one
  // whose own event is still unset.
  EventSignal().notify_all();
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(EventMutex());
  ++waiters;
  EventSignal().wait(lock, [this] { return signalled_; });
  --waiters;
  signalled_ = false;
}

int32_t WaitForEither(AutoResetEvent& first, AutoResetEvent& second) {
  std::unique_lock lock(EventMutex());
  ++waiters;
  EventSignal().wait(lock, [&] { return first.signalled_ || second.signalled_; });
  --waiters;
  if (first.signalled_) {
    first.signalled_ = false;
    return 0;
  }
  second.signalled_ = false;
  return 1;
}

int32_t EventWaiters() {
  std::lock_guard lock(EventMutex());
  return waiters;
}

}  // namespace quadrion
