// SPDX-License-Identifier: GPL-2.0-or-later
// One share across a batch's inputs and their stages, and the time left.
#include "app/logic/batch_progress.h"

#include <gtest/gtest.h>

namespace quadrion {
namespace {

// Two inputs of 100 frames, each measured over 50 frames then demodulated:
// the share never goes back at a new stage or input (a bar that restarted at
// each of them was the fault), is half at the first input's end, full at the last.
TEST(BatchProgressTest, OneShareAcrossStagesAndInputsThatNeverGoesBack) {
  BatchProgress p({100, 100});
  double last = 0;
  const auto step = [&](size_t input, const char* stage, int64_t total, int64_t done) {
    p.Stage(input, stage, total, done);
    const double share = p.Share();
    EXPECT_GE(share, last) << input << ' ' << stage << ' ' << done;
    last = share;
  };
  for (size_t input = 0; input < 2; ++input) {
    for (int64_t done = 0; done <= 50; done += 10) step(input, "threshold", 50, done);
    for (int64_t done = 0; done <= 100; done += 10) {
      step(input, "demod", 100, done);
      // The second input's measuring foreseen from the first's.
      if (input == 0 && done == 50) EXPECT_DOUBLE_EQ(last, 100.0 / 300);
    }
    p.Over(input);
    if (input == 0) EXPECT_DOUBLE_EQ(p.Share(), 0.5);
  }
  EXPECT_DOUBLE_EQ(p.Share(), 1.0);
}

// An input that fails before its demodulation, or whose length is not known,
// still moves the bar on in proportion.
TEST(BatchProgressTest, AFailedOrUnknownInputCountsAsWhatItRead) {
  BatchProgress p({0, 300});
  p.Stage(0, "threshold", 0, 0);
  p.Over(0);  // failed at once
  EXPECT_DOUBLE_EQ(p.Share(), 0.0);
  p.Stage(1, "demod", 300, 150);
  EXPECT_DOUBLE_EQ(p.Share(), 0.5);
  p.Over(1);
  EXPECT_DOUBLE_EQ(p.Share(), 1.0);
}

TEST(BatchProgressTest, TimeLeftInWordsOnceThePaceIsKnown) {
  struct Case {
    double elapsed, share;
    const char* text;
  };
  const Case cases[] = {
      {1, 0.5, ""},  // too early to tell
      {100, 0.01, ""},
      {10, 1.0, ""},
      {4, 0.5, "A few seconds left"},
      {12, 0.5, "About 15 s left"},
      {60, 0.5, "About 1 min left"},
      {130, 0.5, "About 2 min 10 s left"},
      {1500, 0.5, "About 25 min left"},
      {7500, 0.5, "About 2 h 5 min left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeLeftText(c.elapsed, c.share), c.text) << c.elapsed << ' ' << c.share;
  }
}

// The window's title while a job runs: the share never beyond its ends, the
// step only when there is one, the time left once it can be told.
TEST(JobProgressText, ShareStepAndTimeLeft) {
  struct Case {
    const char* step;
    double share, elapsed;
    const char* text;
  };
  const Case cases[] = {
      {"", 0, 0, "Job 0 %"},
      {"a (1 of 2): demod", 0.42, 1, "Job 42 % \u00b7 a (1 of 2): demod"},
      {"demod", 0.5, 20, "Job 50 % \u00b7 demod \u00b7 About 20 s left"},
      {"", 1.5, 20, "Job 100 %"},
      {"", -1, 20, "Job 0 %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JobProgressText("Job", c.step, c.share, c.elapsed), c.text) << c.share;
  }
}

}  // namespace
}  // namespace quadrion
