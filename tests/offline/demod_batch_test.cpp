// SPDX-License-Identifier: GPL-2.0-or-later
// The demod batch around runs of known end: which inputs run, what it keeps
// and says, and what it refuses before any run.
#include "offline/demod_batch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quadrion::offline {
namespace {

// Each test hands the batch a callback in place of the real demodulation, so the inputs need only
// exist and one byte of content is enough.
class DemodBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quadrion-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // Makes missing parent folders too, so a name such as "in/b.wav" works. The temporary stream
  // closes at the end of its statement, so the file is complete before its path is returned.
  std::string File(const std::string& name) {
    const std::string path = root + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  BatchRequest Request(std::vector<std::string> inputs) {
    BatchRequest r;
    r.inputs = std::move(inputs);
    r.dir = root + "/out";
    r.extension = "flac";
    return r;
  }
  std::string root;
};

TEST_F(DemodBatchTest, RunsEachInputUntilOneIsCancelled) {
  using E = InputEnd;
  struct Case {
    std::vector<InputEnd> ends;
    // Counts the calls to the callback, including the one that reports kCancelled: done,
    // cancelled, done gives 2.
    size_t runs;
    std::vector<std::string> written;  // names in out/
    std::string message;
  };
  const Case cases[] = {
      {{E::kDone, E::kDone, E::kDone}, 3, {"a.flac", "b.flac", "c.flac"}, ""},
      {{E::kDone, E::kFailed, E::kDone}, 3, {"a.flac", "c.flac"}, "1 of 3 inputs failed"},
      {{E::kDone, E::kCancelled, E::kDone},
       2,
       {"a.flac"},
       "the batch stopped at B; the outputs of the inputs before it were kept: OUT/a.flac"},
      {{E::kCancelled, E::kDone, E::kDone}, 1, {}, ""},
  };
  // The second input lies in a subfolder, yet its output is expected as out/b.flac: only the stem
  // of an input's name is carried over.
  const std::vector<std::string> inputs = {File("a.wav"), File("in/b.wav"), File("c.wav")};
  for (const Case& c : cases) {
    std::vector<std::string> ran;
    std::string said;
    const BatchResult r = DemodulateBatch(
        Request(inputs),
        [&](const DemodOptions& o) {
          ran.push_back(o.output);
          EXPECT_EQ(o.input, inputs[ran.size() - 1]);
          // The output was pushed just above, so size() - 1 is the index of the current call, for
          // the input as well as for its end.
          return c.ends[ran.size() - 1];
        },
        [&](const std::string& line) { said += line; });
    EXPECT_EQ(ran.size(), c.runs);
    std::vector<std::string> written;
    for (const std::string& w : c.written) written.push_back(root + "/out/" + w);
    EXPECT_EQ(r.written, written);
    std::string message = c.message;
    // B and OUT in the table mark paths that exist only once SetUp has made the folder; they are
    // filled in here.
    if (auto at = message.find('B'); at != std::string::npos) message.replace(at, 1, inputs[1]);
    if (auto at = message.find("OUT"); at != std::string::npos)
      message.replace(at, 3, root + "/out");
    // Lines are joined without a separator, so an empty message also means that no text was
    // reported.
    EXPECT_EQ(said, message);
    // Both conditions are needed: a failed input still lets all 3 run but leaves a message, while
    // a cancel at the first input leaves no message but stops after 1 run.
    EXPECT_EQ(r.Ok(), c.message.empty() && c.runs == 3);
    EXPECT_EQ(r.cancelled, c.runs < 3);
  }
}

TEST_F(DemodBatchTest, RefusesBeforeAnyRun) {
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string dir;
    io::ErrorKind kind;
    std::string says;
  };
  const std::string out = root + "/out";
  // The inputs are created while this table is built. In the second row the input is out/a.flac,
  // which is also the output its stem and the extension flac lead to. In the third, "file" is a
  // regular file, so no folder can be made beneath it.
  const Case cases[] = {
      {"same name from two folders",
       {File("x/a.wav"), File("y/a.wav")},
       out,
       io::ErrorKind::kUsage,
       "two inputs would both be written to " + out + "/a.flac"},
      {"an output that is an input", {File("out/a.flac")}, out, io::ErrorKind::kUsage, "INPUT"},
      {"a folder under a file",
       {File("b.wav")},
       File("file") + "/out",
       io::ErrorKind::kFailure,
       "cannot create the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchRequest request = Request(c.inputs);
    request.dir = c.dir;
    bool ran = false;
    try {
      DemodulateBatch(
          request,
          [&](const DemodOptions&) {
            ran = true;
            return InputEnd::kDone;
          },
          [](const std::string&) {});
      ADD_FAILURE() << "not refused";
    } catch (const io::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // Checked outside the try block, so it holds for whichever way the call ended.
    EXPECT_FALSE(ran);
  }
}

// Holds each caller until `count` have come (or a long time has passed, so
// that a batch that runs one input at a time fails rather than hangs).
class Gathering {
 public:
  explicit Gathering(int count) : count_(count) {}
  bool Join() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++came_ >= count_) all_.notify_all();
    return all_.wait_for(lock, std::chrono::seconds(20), [&] { return came_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  int count_, came_ = 0;
};

// Side by side: every input at once while the cores suffice, each on two side
// threads while cores are left over; the texts come out in input order.
TEST_F(DemodBatchTest, RunsInputsSideBySideAndHandsThemOnInOrder) {
  struct Case {
    int cores;
    size_t inputs;
    int atOnce;  // gathered before any run ends
    int twoSides;
  };
  const Case cases[] = {{4, 4, 4, 0}, {15, 8, 8, 7}, {2, 5, 2, 0}, {2, 1, 1, 1}, {1, 3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.inputs) + " inputs");
    EXPECT_EQ(InputsAtOnce(c.cores, c.inputs), c.atOnce);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < c.inputs; ++i) inputs.push_back(File("in" + std::to_string(i) + ".wav"));
    BatchRequest request = Request(inputs);
    request.cores = c.cores;
    Gathering first(c.atOnce);
    std::mutex mutex;
    int twoSides = 0;
    std::vector<size_t> over;
    BatchCalls calls;
    calls.run = [&](size_t i, const DemodOptions& o) {
      EXPECT_EQ(o.input, inputs[i]);
      EXPECT_EQ(o.sideBySide, c.atOnce > 1);
      if (static_cast<int>(i) < c.atOnce) {
        EXPECT_TRUE(first.Join()) << "input " << i << " ran alone";
        const std::lock_guard<std::mutex> lock(mutex);
        twoSides += o.sideThreads == SideThreads::kTwo;
      }
      // The last input first, so that order must be restored.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * (c.inputs - i)));
      return i == 1 ? InputEnd::kFailed : InputEnd::kDone;
    };
    calls.over = [&](size_t i) { over.push_back(i); };
    std::string said;
    calls.message = [&](const std::string& line) { said += line; };
    const BatchResult r = DemodulateBatch(request, calls);
    EXPECT_EQ(twoSides, c.twoSides);
    std::vector<size_t> order(c.inputs);
    for (size_t i = 0; i < c.inputs; ++i) order[i] = i;
    EXPECT_EQ(over, order);
    std::vector<std::string> written;
    for (size_t i = 0; i < c.inputs; ++i) {
      if (i != 1) written.push_back(root + "/out/in" + std::to_string(i) + ".flac");
    }
    EXPECT_EQ(r.written, written);
    EXPECT_EQ(r.failed, c.inputs > 1 ? 1 : 0);
    EXPECT_FALSE(r.cancelled);
  }
}

// A run cancelled side by side ends the batch: no input starts after it, the
// runs going on end as they end, and the line names what was kept, inputs
// after it included.
TEST_F(DemodBatchTest, ACancelledRunSideBySideStopsTheBatch) {
  const std::vector<std::string> inputs = {File("a.wav"), File("b.wav"), File("c.wav"),
                                           File("d.wav"), File("e.wav")};
  BatchRequest request = Request(inputs);
  request.cores = 3;
  Gathering all(3);
  std::mutex mutex;
  std::condition_variable changed;
  int ended = 0;  // of a and c
  std::vector<size_t> ran;
  BatchCalls calls;
  calls.run = [&](size_t i, const DemodOptions&) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(i);
    }
    if (i > 2) return InputEnd::kDone;
    EXPECT_TRUE(all.Join());
    std::unique_lock<std::mutex> lock(mutex);
    if (i == 1) {
      // b ends last, cancelled: a and c are done by then.
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended == 2; }));
      return InputEnd::kCancelled;
    }
    ++ended;
    changed.notify_all();
    return InputEnd::kDone;
  };
  std::string said;
  calls.message = [&](const std::string& line) { said += line; };
  const BatchResult r = DemodulateBatch(request, calls);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.Ok());
  // The slots of a and c may have started d and e before b ended.
  std::vector<std::string> written = {root + "/out/a.flac", root + "/out/c.flac"};
  for (const size_t i : ran) {
    if (i > 2) written.push_back(root + "/out/" + (i == 3 ? "d" : "e") + ".flac");
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(r.written, written);
  std::string line =
      "the batch stopped at " + inputs[1] + "; the outputs of the inputs that finished were kept:";
  for (const std::string& w : written) line += ' ' + w;
  EXPECT_EQ(said, line);
}

// A Cancel asked of the batch (a signal) starts no further input.
TEST_F(DemodBatchTest, ACancelAskedStartsNoFurtherInput) {
  const std::vector<std::string> inputs = {File("a.wav"), File("b.wav"), File("c.wav")};
  for (const int cores : {0, 2}) {
    SCOPED_TRACE(cores);
    BatchRequest request = Request(inputs);
    request.cores = cores;
    std::atomic<bool> asked{false}, lastRan{false};
    std::atomic<int> runs{0};
    BatchCalls calls;
    calls.run = [&](size_t i, const DemodOptions&) {
      ++runs;
      asked = true;
      if (i == 2) lastRan = true;
      // Long enough for the batch to ask before a slot is free again.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return InputEnd::kDone;
    };
    calls.cancelled = [&] { return asked.load(); };
    calls.message = [](const std::string&) {};
    const BatchResult r = DemodulateBatch(request, calls);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(lastRan);
    if (cores == 0) EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.written.size(), static_cast<size_t>(runs.load()));
  }
}

}  // namespace
}  // namespace quadrion::offline
