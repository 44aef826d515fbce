// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Numbered tasks run several at a time, each on a thread of its own pool,
// while the caller's thread hears of their ends in the tasks' order: what a
// task said can be shown whole and in order as soon as it and those before it
// are over.
#include <cstddef>
#include <functional>

namespace quadrion::offline {

struct OrderedRuns {
  size_t count = 0;  // tasks 0 to count - 1, started in that order
  int threads = 1;   // at most this many at once; 1: each on the caller's thread
  // Runs a task on `slot` (0 to threads - 1, one task at a time each); false
  // starts no further task.
  std::function<bool(size_t task, int slot)> run;
  // On the caller's thread, in order: the task and every one before it are
  // over (tasks never started are passed over).
  std::function<void(size_t task)> over;
  // On the caller's thread, before each start and every few milliseconds
  // while tasks run (after a true too): true starts no further task (may be
  // empty).
  std::function<bool()> stop;
};

// Returns once every task started is over. What a task throws ends the
// starting and comes out here, once the tasks running have ended.
void RunInOrder(const OrderedRuns& runs);

}  // namespace quadrion::offline
