// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/events.h"

#include <gtest/gtest.h>

#include <thread>

namespace quadrion {
namespace {

TEST(EventsTest, WaitForEitherPrefersTheLowerIndexAndResetsOnlyThatEvent) {
  AutoResetEvent a, b;
  b.Set();
  a.Set();
  EXPECT_EQ(WaitForEither(a, b), 0);
  EXPECT_EQ(WaitForEither(a, b), 1);  // b stayed signalled
  b.Set();
  b.Set();  // signalling twice is one signal
  EXPECT_EQ(WaitForEither(a, b), 1);
  a.Set();
  a.Wait();  // consumed: the next wait needs a new signal
  b.Set();
  EXPECT_EQ(WaitForEither(a, b), 1);
}

TEST(EventsTest, AWaiterWakesWhenSignalledFromAnotherThread) {
  AutoResetEvent a, b;
  int32_t got = -1;
  std::thread waiter([&] { got = WaitForEither(a, b); });
  b.Set();
  waiter.join();
  EXPECT_EQ(got, 1);
}

}  // namespace
}  // namespace quadrion
