// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A measuring pass on the threads of the final pass: while the caller's
// thread reads the next half and looks at it (what depends on the input
// alone, as the final pass's I/O thread does), worker threads run the half
// before it, one per side (SideThreads::kTwo) or one for both sides. Two
// slots of a half: the memory stays the same whatever the length.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "demod/half_decoder.h"
#include "demod/task_thread.h"

namespace quadrion::offline {

class ReadAheadPass {
 public:
  // On the caller's thread, as a half is taken (capture frames of 6 bytes, in
  // slot 0 or 1), while the half before it runs in the other slot.
  using LookStep = std::function<void(const uint8_t* capture, int32_t frames, int slot)>;
  // A side's share of a half, on a worker: the two sides of a half may run
  // at once, so a side touches nothing of the other's.
  using SideStep = std::function<void(int side, const uint8_t* capture, int32_t frames, int slot)>;
  // On the caller's thread, halves in order, once both sides of one are done.
  using HalfStep = std::function<void(const uint8_t* capture, int32_t frames)>;

  // `look` may be empty.
  ReadAheadPass(SideThreads threads, LookStep look, SideStep side, HalfStep half);
  ReadAheadPass(const ReadAheadPass&) = delete;
  ReadAheadPass& operator=(const ReadAheadPass&) = delete;
  // Waits for the workers (discarding what they threw) without ending the half.
  ~ReadAheadPass();

  // Takes a copy of the half just read (at most kHalfFrames frames); its sides
  // start once the half before it is over. Rethrows what a side threw.
  void Take(const uint8_t* capture, int32_t frames);
  // Waits for the last half taken and ends it.
  void Finish();

 private:
  struct Job {
    ReadAheadPass* pass = nullptr;
    int firstSide = 0, sides = 0;
  };
  static void RunJob(void* job);
  void EndRunning();

  LookStep look_;
  SideStep side_;
  HalfStep half_;
  std::array<std::vector<uint8_t>, 2> buffers_;
  std::array<int32_t, 2> frames_{};
  int running_ = -1;  // the buffer whose sides run, or -1
  std::array<Job, 2> jobs_;
  std::vector<std::unique_ptr<TaskThread>> workers_;  // last: destroyed first
};

}  // namespace quadrion::offline
