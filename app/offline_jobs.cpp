// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/offline_jobs.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>

namespace quadrion {

void JobRelay::Push(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Each push queues its own Drain. If two calls arrive before the event loop turns, the first
  // Drain runs both and the second finds an empty list.
  QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void JobRelay::Drain() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is taken out under the lock and run without it, so a callback may lead to another
    // Push without deadlock, and the worker is not held up by a slow one.
    calls.swap(calls_);
  }
  for (const auto& call : calls) call();
}

// A job as the queue and its workers hold it.
struct OfflineJobs::Job {
  Id id = 0;
  // On a worker: the work, its progress and its end, posted to the window.
  std::function<void(OfflineBackend&, const std::shared_ptr<Job>&)> run;
  // On the UI thread: posts a cancelled end.
  std::function<void()> endCancelled;
  std::atomic<bool> cancelled{false};
  // Set and read on the UI thread only: the window has been told it was
  // cancelled, and hears nothing more of it.
  bool givenUp = false;
};

struct OfflineJobs::Queue {
  explicit Queue(std::unique_ptr<OfflineBackend> b) : backend(std::move(b)) {}
  std::unique_ptr<OfflineBackend> backend;
  std::mutex mutex;
  std::condition_variable wake;  // for the worker
  std::condition_variable left;  // for the end
  std::deque<std::shared_ptr<Job>> waiting;
  std::shared_ptr<Job> running;
  Id nextId = 1;
  // The worker that serves the queue; one given up on sees it change.
  uint64_t generation = 0;
  bool workerLeft = false;  // the serving worker has returned
  bool stopping = false;
};

// Where the workers post for the UI thread: the relay while it is there.
class OfflineJobs::Mailbox {
 public:
  explicit Mailbox(JobRelay* relay) : relay_(relay) {}
  void Post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (relay_) relay_->Push(std::move(call));
  }
  // Before the relay goes: later posts are dropped.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    relay_ = nullptr;
  }

 private:
  std::mutex mutex_;
  JobRelay* relay_;
};

OfflineJobs::OfflineJobs(std::unique_ptr<OfflineBackend> backend, JobWaits waits)
    : waits_(waits),
      queue_(std::make_shared<Queue>(std::move(backend))),
      relay_(std::make_unique<JobRelay>()) {
  mailbox_ = std::make_shared<Mailbox>(relay_.get());
  worker_ = std::thread(&OfflineJobs::Serve, queue_, 0);
}

OfflineJobs::~OfflineJobs() {
  bool left = false;
  {
    std::unique_lock<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
    queue_->waiting.clear();
    if (queue_->running) queue_->running->cancelled = true;
    queue_->wake.notify_all();
    left = queue_->left.wait_for(lock, waits_.endWait, [this] { return queue_->workerLeft; });
  }
  // A worker stuck in its job is left to it: the queue and the backend stay
  // with it, and what it posts is dropped.
  if (left) {
    worker_.join();
  } else {
    worker_.detach();
  }
  mailbox_->Close();
}

template <typename Outcome, typename Body>
OfflineJobs::Id OfflineJobs::Add(QObject* context, ProgressFn progress,
                                 std::function<void(const Outcome&)> done, Body work) {
  // Runs `call` on the UI thread unless `target` is gone by then or the job
  // was given up on. `target` was made on the UI thread and is read only there.
  const QPointer<QObject> target(context);
  const auto post = [mailbox = mailbox_, target](std::shared_ptr<Job> job,
                                                 std::function<void()> call) {
    mailbox->Post([target, job = std::move(job), call = std::move(call)] {
      if (target && !(job && job->givenUp)) call();
    });
  };
  auto job = std::make_shared<Job>();
  job->run = [post, progress, done, work](OfflineBackend& backend,
                                          const std::shared_ptr<Job>& self) {
    const ProgressFn report = [post, progress, self](const std::string& step, double share) {
      post(self, [progress, step, share] { progress(step, share); });
    };
    const Outcome outcome = work(backend, report, [self] { return self->cancelled.load(); });
    post(self, [done, outcome] { done(outcome); });
  };
  job->endCancelled = [post, done] {
    Outcome outcome;
    outcome.cancelled = true;
    post(nullptr, [done, outcome] { done(outcome); });
  };
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    job->id = queue_->nextId++;
    queue_->waiting.push_back(job);
  }
  queue_->wake.notify_all();
  return job->id;
}

OfflineJobs::Id OfflineJobs::Analyze(const std::string& path, QObject* context, ProgressFn progress,
                                     std::function<void(const AnalysisOutcome&)> done) {
  return Add<AnalysisOutcome>(
      context, std::move(progress), std::move(done),
      [path](OfflineBackend& backend, const ProgressFn& report, const CancelledFn& cancelled) {
        return backend.Analyze(path, report, cancelled);
      });
}

OfflineJobs::Id OfflineJobs::Demodulate(const DemodRequest& request, QObject* context,
                                        ProgressFn progress,
                                        std::function<void(const DemodOutcome&)> done) {
  return Add<DemodOutcome>(
      context, std::move(progress), std::move(done),
      [request](OfflineBackend& backend, const ProgressFn& report, const CancelledFn& cancelled) {
        return backend.Demodulate(request, report, cancelled);
      });
}

void OfflineJobs::Cancel(Id id) {
  std::shared_ptr<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    if (queue_->running && queue_->running->id == id) {
      queue_->running->cancelled = true;
      // Timed on the relay, so that it never fires once this object is gone.
      QTimer::singleShot(waits_.cancelGrace, relay_.get(), [this, id] { GiveUp(id); });
      return;
    }
    for (auto it = queue_->waiting.begin(); it != queue_->waiting.end(); ++it) {
      if ((*it)->id == id) {
        dropped = *it;
        queue_->waiting.erase(it);
        break;
      }
    }
  }
  // Its window hears of it as of any other end, through the event queue.
  if (dropped) dropped->endCancelled();
}

void OfflineJobs::GiveUp(Id id) {
  std::shared_ptr<Job> stuck;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    // It ended meanwhile, as a cancelled job should.
    if (!queue_->running || queue_->running->id != id || queue_->stopping) return;
    stuck = std::move(queue_->running);
    generation = ++queue_->generation;
    queue_->workerLeft = false;
  }
  stuck->givenUp = true;
  stuck->endCancelled();
  queue_->wake.notify_all();
  worker_.detach();
  worker_ = std::thread(&OfflineJobs::Serve, queue_, generation);
}

void OfflineJobs::Serve(const std::shared_ptr<Queue>& queue, uint64_t generation) {
  std::unique_lock<std::mutex> lock(queue->mutex);
  for (;;) {
    queue->wake.wait(lock, [&] {
      return queue->stopping || queue->generation != generation || !queue->waiting.empty();
    });
    if (queue->stopping || queue->generation != generation) break;
    std::shared_ptr<Job> job = std::move(queue->waiting.front());
    queue->waiting.pop_front();
    queue->running = job;
    lock.unlock();
    job->run(*queue->backend, job);
    lock.lock();
    // Given up on while it ran: another worker serves the queue now.
    if (queue->generation != generation) return;
    queue->running.reset();
  }
  if (queue->generation == generation) {
    queue->workerLeft = true;
    queue->left.notify_all();
  }
}

}  // namespace quadrion
