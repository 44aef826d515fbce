// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Qt window's offline work on transfers: the jobs of OfflineBackend
// (app/logic/offline_backend.h) on a worker thread, with progress and Cancel.
#include <QObject>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/logic/offline_backend.h"

namespace quadrion {

// The worker's calls for the UI thread: kept under a lock and run from the
// UI thread's event queue by a call by name, so that a race detector sees
// each handed over (Qt's own queue is invisible to it).
class JobRelay : public QObject {
  Q_OBJECT
 public:
  // Any thread.
  void Push(std::function<void()> call);
  Q_INVOKABLE void Drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

// How long the jobs wait for a job that should stop.
struct JobWaits {
  // From a Cancel of the running job until it is given up on.
  std::chrono::milliseconds cancelGrace{2000};
  // How long the end waits for the running job before it leaves it behind.
  std::chrono::milliseconds endWait{2000};
};

// One worker thread that runs the jobs in the order they come; their progress
// and results reach `context` through its event queue, so they run on the UI
// thread, and never after `context` is gone.
//
// A job that does not stop when cancelled (a read that never returns) is
// given up on after a grace: its window hears that it was cancelled, it is
// left to its thread, and a new worker takes the jobs after it. Whatever it
// reports later reaches no one.
class OfflineJobs {
 public:
  explicit OfflineJobs(std::unique_ptr<OfflineBackend> backend, JobWaits waits = {});
  // Cancels the running job, drops the waiting ones and waits for the worker,
  // but no longer than `endWait`: a stuck job must not keep the program.
  ~OfflineJobs();
  OfflineJobs(const OfflineJobs&) = delete;
  OfflineJobs& operator=(const OfflineJobs&) = delete;

  using Id = uint64_t;
  Id Analyze(const std::string& path, QObject* context, ProgressFn progress,
             std::function<void(const AnalysisOutcome&)> done);
  Id Demodulate(const DemodRequest& request, QObject* context, ProgressFn progress,
                std::function<void(const DemodOutcome&)> done);
  // A waiting job is dropped (its `done` gets a cancelled outcome); the
  // running one ends at its next check, or is given up on. A finished job is
  // left alone.
  void Cancel(Id id);

 private:
  struct Job;
  struct Queue;
  class Mailbox;
  template <typename Outcome, typename Body>
  Id Add(QObject* context, ProgressFn progress, std::function<void(const Outcome&)> done,
         Body work);
  void GiveUp(Id id);
  static void Serve(const std::shared_ptr<Queue>& queue, uint64_t generation);

  JobWaits waits_;
  // Shared with the workers, which may outlive this object when one is stuck.
  std::shared_ptr<Queue> queue_;
  std::shared_ptr<Mailbox> mailbox_;
  // On the UI thread; the worker's results go through its event queue.
  std::unique_ptr<JobRelay> relay_;
  std::thread worker_;
};

}  // namespace quadrion
