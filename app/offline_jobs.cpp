// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/offline_jobs.h"

#include <QMetaObject>
#include <QPointer>

namespace quadrion {

void JobRelay::Push(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void JobRelay::Drain() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.swap(calls_);
  }
  for (const auto& call : calls) call();
}

namespace {

// Runs `call` on the UI thread through `relay`, unless `target` is gone by
// then. The relay outlives the worker, so the worker never posts to a deleted
// object; `target` was made on the UI thread and is read only there.
void Post(JobRelay* relay, const QPointer<QObject>& target, std::function<void()> call) {
  relay->Push([target, call = std::move(call)] {
    if (target) call();
  });
}

}  // namespace

OfflineJobs::OfflineJobs(std::unique_ptr<OfflineBackend> backend)
    : backend_(std::move(backend)), relay_(std::make_unique<JobRelay>()) {
  worker_ = std::thread([this] { Work(); });
}

OfflineJobs::~OfflineJobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    if (running_ != 0) backend_->Cancel();
  }
  wake_.notify_all();
  worker_.join();
}

OfflineJobs::Id OfflineJobs::Queue(std::function<void(bool)> run) {
  Id id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    waiting_.push_back(Job{id, std::move(run)});
  }
  wake_.notify_all();
  return id;
}

template <typename Outcome>
static std::function<void(const Outcome&)> Deliver(JobRelay* relay, QObject* context,
                                                   std::function<void(const Outcome&)> done) {
  QPointer<QObject> target(context);
  return [relay, target, done = std::move(done)](const Outcome& outcome) {
    Post(relay, target, [done, outcome] { done(outcome); });
  };
}

static ProgressFn DeliverProgress(JobRelay* relay, QObject* context, ProgressFn progress) {
  QPointer<QObject> target(context);
  return [relay, target, progress = std::move(progress)](const std::string& step, double share) {
    Post(relay, target, [progress, step, share] { progress(step, share); });
  };
}

OfflineJobs::Id OfflineJobs::Analyze(const std::string& path, QObject* context, ProgressFn progress,
                                     std::function<void(const AnalysisOutcome&)> done) {
  auto deliver = Deliver<AnalysisOutcome>(relay_.get(), context, std::move(done));
  auto report = DeliverProgress(relay_.get(), context, std::move(progress));
  return Queue([this, path, deliver, report](bool cancelled) {
    AnalysisOutcome outcome;
    if (cancelled) {
      outcome.cancelled = true;
    } else {
      outcome = backend_->Analyze(path, report);
    }
    deliver(outcome);
  });
}

OfflineJobs::Id OfflineJobs::Demodulate(const DemodRequest& request, QObject* context,
                                        ProgressFn progress,
                                        std::function<void(const DemodOutcome&)> done) {
  auto deliver = Deliver<DemodOutcome>(relay_.get(), context, std::move(done));
  auto report = DeliverProgress(relay_.get(), context, std::move(progress));
  return Queue([this, request, deliver, report](bool cancelled) {
    DemodOutcome outcome;
    if (cancelled) {
      outcome.cancelled = true;
    } else {
      outcome = backend_->Demodulate(request, report);
    }
    deliver(outcome);
  });
}

void OfflineJobs::Cancel(Id id) {
  std::function<void(bool)> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_ == id) {
      backend_->Cancel();
      return;
    }
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->id == id) {
        dropped = std::move(it->run);
        waiting_.erase(it);
        break;
      }
    }
  }
  // Its window hears of it as of any other end, through the event queue.
  if (dropped) dropped(true);
}

void OfflineJobs::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = job.id;
      // Under the lock, so that a Cancel meant for the job before cannot
      // land on this one.
      backend_->Arm();
    }
    job.run(false);
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = 0;
  }
}

}  // namespace quadrion
