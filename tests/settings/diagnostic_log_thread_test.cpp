// SPDX-License-Identifier: GPL-2.0-or-later
// The log's switch against a writing worker; runs under ThreadSanitizer with
// the stream tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "settings/diagnostic_log.h"
#include "tests/settings/test_files.h"

namespace quadrion {
namespace {

// A worker writing records the way the block processor does while the UI
// thread switches the log on and off: every line in the file is complete.
TEST(DiagnosticLog, SwitchingWhileRecordsAreWrittenLeavesCompleteLines) {
  testing::TempDir dir;
  const std::string path = dir.File("test.csv");
  std::atomic<bool> enabled{false};
  std::atomic<bool> stop{false};
  DiagnosticLog log;
  std::thread worker([&] {
    int32_t n = 0;
    while (!stop) {
      if (enabled) log.WriteRecord({n, -n, n * 3, INT32_MIN + n});
      n = (n + 1) & 0xFFFFFF;
    }
  });
  // Joined however the test leaves.
  struct Join {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Join() {
      stop = true;
      thread.join();
    }
  } join{stop, worker};
  for (int turn = 0; turn < 20; ++turn) {
    ASSERT_TRUE(log.Open(path, enabled));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    log.Close(enabled);
    const std::string bytes = testing::ReadBytes(path);
    for (const std::string& l : testing::CrlfLines(bytes)) {
      int a, b, c, d, used = 0;
      ASSERT_EQ(std::sscanf(l.c_str(), "%d,%d,%d,%d%n", &a, &b, &c, &d, &used), 4) << l;
      ASSERT_EQ(static_cast<size_t>(used), l.size()) << l;
    }
    // Closed means closed: the worker goes on and the file stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(testing::ReadBytes(path), bytes);
  }
}

}  // namespace
}  // namespace quadrion
