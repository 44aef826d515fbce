// SPDX-License-Identifier: GPL-2.0-or-later
// The overlapped run of halves: every half read is demodulated and written in
// order, and a failure on the I/O thread ends the run with its own error.
#include "offline/half_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace quadrion::offline {
namespace {

struct Trace {
  std::vector<int32_t> written;  // frames of each write, in order
  std::vector<int64_t> before;   // `done` seen before each half
  int reads = 0;
};

// Feeds `halves` lengths; the read or write numbered failAt (from 0) throws.
void Feed(const std::vector<int32_t>& halves, Trace& run, int failReadAt = -1,
          int failWriteAt = -1) {
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({{}, true, SideThreads::kTwo});
  HalfPipeline pipeline(*decoder, BlockSettings{});
  pipeline.Run({
      [&](uint8_t* capture) -> int32_t {
        const int i = run.reads++;
        if (i == failReadAt) throw std::runtime_error("read " + std::to_string(i));
        if (i >= static_cast<int>(halves.size())) return 0;
        std::memset(capture, i, static_cast<size_t>(halves[i]) * kCaptureFrameBytes);
        return halves[i];
      },
      [&](const uint8_t*, int32_t frames) {
        if (static_cast<int>(run.written.size()) == failWriteAt) {
          throw std::runtime_error("write " + std::to_string(failWriteAt));
        }
        run.written.push_back(frames);
      },
      [&](int64_t done, int32_t) { run.before.push_back(done); },
      [&](const HalfResult&, int32_t) {},
  });
}

TEST(HalfPipeline, EveryHalfInOrder) {
  Trace run;
  Feed({kHalfFrames, kHalfFrames, 500}, run);
  EXPECT_EQ(run.written, (std::vector<int32_t>{kHalfFrames, kHalfFrames, 500}));
  EXPECT_EQ(run.before, (std::vector<int64_t>{0, kHalfFrames, 2 * kHalfFrames}));
  EXPECT_EQ(run.reads, 4);  // the last one gave 0
}

TEST(HalfPipeline, AFailureOnTheIoThreadEndsTheRunWithItsError) {
  struct Case {
    int failReadAt, failWriteAt;
    std::string error;
  };
  for (const Case& c : {Case{0, -1, "read 0"}, Case{2, -1, "read 2"}, Case{-1, 0, "write 0"},
                        Case{-1, 2, "write 2"}}) {
    SCOPED_TRACE(c.error);
    Trace run;
    try {
      Feed({kHalfFrames, kHalfFrames, kHalfFrames}, run, c.failReadAt, c.failWriteAt);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace quadrion::offline
