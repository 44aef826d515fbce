#include "audio/events.h"

#include <condition_variable>
#include <mutex>

namespace quadrion {
namespace {

std::mutex& EventMutex() {
  static std::mutex m;
  return m;
}

std::condition_variable& EventSignal() {
  static std::condition_variable cv;
  return cv;
}

}  // namespace

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(EventMutex());
    signalled_ = true;
  }
  EventSignal().notify_all();
}

void AutoResetEvent::Wait() {
  std::unique_lock lock(EventMutex());
  EventSignal().wait(lock, [this] { return signalled_; });
  signalled_ = false;
}

int32_t WaitForEither(AutoResetEvent& first, AutoResetEvent& second) {
  std::unique_lock lock(EventMutex());
  EventSignal().wait(lock, [&] { return first.signalled_ || second.signalled_; });
  if (first.signalled_) {
    first.signalled_ = false;
    return 0;
  }
  second.signalled_ = false;
  return 1;
}

}  // namespace quadrion
