// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A thread that runs one task at a time for its owner, started once and
// reused: Start hands a task over, Wait returns when it is done and rethrows
// what it threw. A task is a function and a pointer, so that handing one over
// allocates nothing.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace quadrion {

class TaskThread {
 public:
  using Task = void (*)(void* context);

  // With blockSignals the thread takes no asynchronous signals, which then go
  // to the threads that wait in blocking calls; else it keeps its creator's
  // signal mask.
  explicit TaskThread(bool blockSignals);
  // Waits for a running task (discarding what it threw), then ends the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Runs task(context) on the thread; the previous task must have been waited for.
  void Start(Task task, void* context);
  // Waits for the task started last, if any, and rethrows its exception.
  void Wait();

 private:
  void Loop(bool blockSignals);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Task task_ = nullptr;
  void* context_ = nullptr;
  bool pending_ = false;  // a task waits or runs
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace quadrion
