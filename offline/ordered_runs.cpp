// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/ordered_runs.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quadrion::offline {
namespace {

// How often the caller's thread asks `stop` while tasks run.
constexpr auto kStopPoll = std::chrono::milliseconds(50);

bool Stopped(const OrderedRuns& runs) {
  return runs.stop && runs.stop();
}

void RunHere(const OrderedRuns& runs) {
  for (size_t task = 0; task < runs.count && !Stopped(runs); ++task) {
    const bool go = runs.run(task, 0);
    runs.over(task);
    if (!go) return;
  }
}

}  // namespace

void RunInOrder(const OrderedRuns& runs) {
  const size_t threads = std::min(static_cast<size_t>(std::max(runs.threads, 1)), runs.count);
  if (threads <= 1) return RunHere(runs);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> ended(runs.count, 0);  // char: elements written by several threads
  size_t next = 0;                         // the task to start next
  bool starting = !Stopped(runs);
  int running = 0;  // slots that have not yet left
  std::exception_ptr error;
  const auto slot = [&](int number) {
    std::unique_lock<std::mutex> lock(mutex);
    while (starting && next < runs.count) {
      const size_t task = next++;
      lock.unlock();
      bool go = false;
      try {
        go = runs.run(task, number);
      } catch (...) {
        lock.lock();
        if (!error) error = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      ended[task] = 1;
      if (!go) starting = false;
      changed.notify_all();
    }
    --running;
    changed.notify_all();
  };

  std::vector<std::thread> pool;
  {
    std::unique_lock<std::mutex> lock(mutex);
    try {
      for (size_t i = 0; i < threads; ++i) {
        pool.emplace_back(slot, static_cast<int>(i));
        ++running;
      }
    } catch (...) {
      // No thread to be had: the slots that started finish what they took.
      starting = false;
      if (!error) error = std::current_exception();
    }
    size_t shown = 0;  // tasks 0 to shown - 1 are passed to `over`
    for (;;) {
      while (shown < next && ended[shown]) {
        const size_t task = shown++;
        if (error) continue;  // it comes out once the tasks running have ended
        lock.unlock();
        try {
          runs.over(task);
        } catch (...) {
          lock.lock();
          starting = false;
          if (!error) error = std::current_exception();
          continue;
        }
        lock.lock();
      }
      if (running == 0 && shown == next) break;
      changed.wait_for(lock, kStopPoll);
      if (running > 0) {
        lock.unlock();
        const bool stop = Stopped(runs);
        lock.lock();
        if (stop) starting = false;
      }
    }
  }
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace quadrion::offline
