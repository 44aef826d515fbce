// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the stream worker hands to the window: block results and the final lamp
// call, kept in the order given, taken off by the UI thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "demod/block_processor.h"

namespace quadrion {

struct LampUpdate {
  bool seen = false;
};
// A device stopped for good; the stream must stop and the user hear why.
struct DeviceLost {
  std::string why;
};
// A device moved no sound for a while and went on: the halves are to be put
// back in step and the gap told.
struct StreamGapNote {
  int64_t millis = 0;
};
using WindowUpdate = std::variant<BlockResult, LampUpdate, DeviceLost, StreamGapNote>;

class WindowUpdateQueue {
 public:
  // True when the queue was empty, so that the caller wakes the UI thread once
  // for a run of updates rather than once for each.
  bool Push(const WindowUpdate& update) {
    std::lock_guard<std::mutex> lock(mutex_);
    updates_.push_back(update);
    return updates_.size() == 1;
  }
  // Everything queued so far, oldest first.
  std::deque<WindowUpdate> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(updates_, {});
  }

 private:
  std::mutex mutex_;
  std::deque<WindowUpdate> updates_;
};

}  // namespace quadrion
