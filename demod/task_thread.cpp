// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/task_thread.h"

#ifndef _WIN32
#include <pthread.h>
#endif

#include <csignal>
#include <utility>

namespace quadrion {

// Passes one task at a time to a long-lived thread, with a mutex guarding the shared fields. Start
// sets pending_ and signals wake_; Loop runs the task, keeps what it threw, clears pending_ and
// signals done_, which Wait and the destructor sleep on.
TaskThread::TaskThread(bool blockSignals) : thread_([this, blockSignals] { Loop(blockSignals); }) {}

TaskThread::~TaskThread() {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_; });
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TaskThread::Loop(bool blockSignals) {
#ifdef _WIN32
  // Console events come on a thread of their own: there is nothing to block.
  (void)blockSignals;
#else
  if (blockSignals) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
  }
#endif
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    // The destructor sets stop_ only once pending_ is false, so no task is dropped here.
    if (stop_) return;
    const Task task = task_;
    void* const context = context_;
    // Released during the task so that the owner can take the mutex in Wait.
    lock.unlock();
    std::exception_ptr error;
    try {
      task(context);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    pending_ = false;
    done_.notify_one();
  }
}

void TaskThread::Start(Task task, void* context) {
  {
    std::lock_guard lock(mutex_);
    task_ = task;
    context_ = context;
    error_ = nullptr;
    pending_ = true;
  }
  wake_.notify_one();
}

void TaskThread::Wait() {
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_; });
    // Emptying error_ makes a second Wait return quietly.
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace quadrion
