// SPDX-License-Identifier: GPL-2.0-or-later
// The window's offline worker on a backend of the test's own: one job at a
// time, in order; progress and results on the UI thread; Cancel for a waiting
// job, for the running one and for one already done; windows that go first;
// a job that never hears its Cancel.
#include "app/offline_jobs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace quadrion {
namespace {

// Runs each job until it is cancelled or released; records what it saw.
class GatedBackend : public OfflineBackend {
 public:
  explicit GatedBackend(std::vector<std::string>& started) : started(started) {}
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress,
                          const CancelledFn& isCancelled) override {
    const int now = ++inside;
    maxInside = std::max(maxInside.load(), now);
    started.push_back(path);  // one job at a time
    progress("step", 0.5);
    AnalysisOutcome o;
    while (!isCancelled() && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    o.cancelled = isCancelled();
    o.ok = !o.cancelled;
    o.analysis.input = path;
    release = false;
    --inside;
    return o;
  }
  DemodOutcome Demodulate(const DemodRequest& r, const ProgressFn& p,
                          const CancelledFn& isCancelled) override {
    DemodOutcome o;
    static_cast<JobEnd&>(o) = Analyze(r.folder, p, isCancelled);
    return o;
  }

  std::atomic<int> inside{0}, maxInside{0};
  std::atomic<bool> release{false};
  std::vector<std::string>& started;  // outlives the backend
};

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Seen {
  std::vector<std::string> ends;  // input, and "cancelled" or "ok"
  int progress = 0;
  bool offThread = false;
};

class OfflineJobsTest : public ::testing::Test {
 protected:
  OfflineJobsTest() {
    auto b = std::make_unique<GatedBackend>(started);
    backend = b.get();
    jobs = std::make_unique<OfflineJobs>(std::move(b));
  }
  OfflineJobs::Id Analyze(const std::string& path, QObject* context, Seen& seen) {
    const std::thread::id ui = std::this_thread::get_id();
    return jobs->Analyze(
        path, context,
        [&seen, ui](const std::string&, double) {
          ++seen.progress;
          seen.offThread |= std::this_thread::get_id() != ui;
        },
        [&seen, path, ui](const AnalysisOutcome& o) {
          seen.ends.push_back(path + (o.cancelled ? " cancelled" : o.ok ? " ok" : " failed"));
          seen.offThread |= std::this_thread::get_id() != ui;
        });
  }
  std::vector<std::string> started;
  GatedBackend* backend;
  std::unique_ptr<OfflineJobs> jobs;
  QObject context;
};

TEST_F(OfflineJobsTest, RunsOneJobAtATimeAndDeliversOnTheUiThread) {
  Seen seen;
  Analyze("a", &context, seen);
  Analyze("b", &context, seen);
  const OfflineJobs::Id c = Analyze("c", &context, seen);
  // "c" waits behind "a" and "b": dropped without running.
  jobs->Cancel(c);
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 1; }));
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return seen.ends.size() == 2; }));
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return seen.ends.size() == 3; }));
  EXPECT_EQ(seen.ends, (std::vector<std::string>{"c cancelled", "a ok", "b ok"}));
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(backend->maxInside, 1);
  EXPECT_EQ(seen.progress, 2);
  EXPECT_FALSE(seen.offThread);
}

TEST_F(OfflineJobsTest, CancelEndsTheRunningJobAndNoLaterOne) {
  Seen seen;
  const OfflineJobs::Id a = Analyze("a", &context, seen);
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 1; }));
  jobs->Cancel(a);
  ASSERT_TRUE(WaitUntil([&] { return seen.ends.size() == 1; }));
  EXPECT_EQ(seen.ends[0], "a cancelled");
  // A Cancel that comes after its job ended does not reach the next one.
  jobs->Cancel(a);
  Analyze("b", &context, seen);
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 1; }));
  jobs->Cancel(a);
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return seen.ends.size() == 2; }));
  EXPECT_EQ(seen.ends[1], "b ok");
}

TEST_F(OfflineJobsTest, AWindowThatGoesFirstHearsNothingAndTheWorkerEndsWithTheJobs) {
  Seen seen;
  auto gone = std::make_unique<QObject>();
  Analyze("a", gone.get(), seen);
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 1; }));
  gone.reset();
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 0; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  // (Its first progress may have come while it was there.)
  EXPECT_TRUE(seen.ends.empty());
  // Ending the jobs with one running and one waiting cancels the one and drops the other.
  Analyze("b", &context, seen);
  Analyze("c", &context, seen);
  ASSERT_TRUE(WaitUntil([&] { return backend->inside == 1; }));
  jobs.reset();
  EXPECT_EQ(started.back(), "b");
}

// A job that does not hear its Cancel, as one whose read never returns: it
// runs on "stuck" until released, and says when its backend is gone.
class DeafBackend : public OfflineBackend {
 public:
  explicit DeafBackend(std::atomic<bool>& gone) : gone_(gone) {}
  ~DeafBackend() override { gone_ = true; }
  AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress,
                          const CancelledFn&) override {
    AnalysisOutcome o;
    if (path == "stuck") {
      ++stuck;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      progress("late", 0.9);
      --stuck;
    }
    o.ok = true;
    return o;
  }
  DemodOutcome Demodulate(const DemodRequest&, const ProgressFn&, const CancelledFn&) override {
    return {};
  }
  std::atomic<int> stuck{0};
  std::atomic<bool> release{false};

 private:
  std::atomic<bool>& gone_;
};

// Short waits: what is tested is what happens when they run out.
constexpr JobWaits kShortWaits{std::chrono::milliseconds(50), std::chrono::milliseconds(50)};

TEST(OfflineJobsStuckTest, ACancelTheJobDoesNotHearStillEndsItAndTheNextJobsRun) {
  static std::atomic<bool> gone{false};
  auto b = std::make_unique<DeafBackend>(gone);
  DeafBackend* backend = b.get();
  auto jobs = std::make_unique<OfflineJobs>(std::move(b), kShortWaits);
  QObject context;
  std::vector<std::string> ends;
  int progress = 0;
  const auto analyze = [&](const std::string& path) {
    return jobs->Analyze(
        path, &context, [&](const std::string&, double) { ++progress; },
        [&ends, path](const AnalysisOutcome& o) {
          ends.push_back(path + (o.cancelled ? " cancelled" : " ok"));
        });
  };
  const OfflineJobs::Id stuck = analyze("stuck");
  analyze("next");
  ASSERT_TRUE(WaitUntil([&] { return backend->stuck == 1; }));
  jobs->Cancel(stuck);
  ASSERT_TRUE(WaitUntil([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends, (std::vector<std::string>{"stuck cancelled", "next ok"}));
  EXPECT_EQ(backend->stuck, 1);  // still in its read
  // What it says once it comes back reaches no one.
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return backend->stuck == 0; }));
  analyze("after");
  ASSERT_TRUE(WaitUntil([&] { return ends.size() == 3; }));
  EXPECT_EQ(ends.back(), "after ok");
  EXPECT_EQ(progress, 0);
  jobs.reset();
  EXPECT_TRUE(gone);
}

// The program's end with a job stuck: the end waits a while and leaves it
// behind, with the backend it runs in.
TEST(OfflineJobsStuckTest, TheEndDoesNotWaitForAStuckJob) {
  static std::atomic<bool> gone{false};
  auto b = std::make_unique<DeafBackend>(gone);
  DeafBackend* backend = b.get();
  auto jobs = std::make_unique<OfflineJobs>(std::move(b), kShortWaits);
  QObject context;
  int ends = 0;
  jobs->Analyze(
      "stuck", &context, [](const std::string&, double) {},
      [&ends](const AnalysisOutcome&) { ++ends; });
  ASSERT_TRUE(WaitUntil([&] { return backend->stuck == 1; }));
  // Should the end wait for the job after all, this lets it go in the end.
  std::atomic<bool> returned{false};
  std::thread letGo([backend, &returned] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!returned) backend->release = true;
  });
  jobs.reset();
  returned = true;
  letGo.join();
  EXPECT_FALSE(gone);
  EXPECT_EQ(backend->stuck, 1);  // it was left in its read
  backend->release = true;
  ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ends, 0);
}

}  // namespace
}  // namespace quadrion

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
