// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/read_ahead_pass.h"

#include <cstring>
#include <exception>
#include <utility>

#include "demod/stream_format.h"

namespace quadrion::offline {

// Alternates captured halves between two slots. Take copies a half into the free slot and looks at
// it, EndRunning waits for the workers on the other slot and hands that finished half to the half
// step, and then the workers start on the new one. A half is thus ended by the next Take or by
// Finish, so the last one needs Finish to reach the half step.
ReadAheadPass::ReadAheadPass(SideThreads threads, LookStep look, SideStep side, HalfStep half)
    : look_(std::move(look)), side_(std::move(side)), half_(std::move(half)) {
  for (auto& b : buffers_) b.resize(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  if (threads == SideThreads::kTwo) {
    jobs_ = {Job{this, 0, 1}, Job{this, 1, 1}};
  } else {
    jobs_ = {Job{this, 0, 2}, Job{}};
  }
  for (const Job& j : jobs_) {
    // The job without sides comes last, so workers_[i] always pairs with jobs_[i].
    if (j.sides > 0) workers_.push_back(std::make_unique<TaskThread>(false));
  }
}

ReadAheadPass::~ReadAheadPass() = default;

void ReadAheadPass::RunJob(void* job) {
  const Job& j = *static_cast<const Job*>(job);
  ReadAheadPass& p = *j.pass;
  for (int side = j.firstSide; side < j.firstSide + j.sides; ++side) {
    p.side_(side, p.buffers_[p.running_].data(), p.frames_[p.running_], p.running_);
  }
}

void ReadAheadPass::EndRunning() {
  if (running_ < 0) return;
  const int done = running_;
  // Every worker is waited for before one's failure comes out.
  std::exception_ptr error;
  for (auto& w : workers_) {
    try {
      w->Wait();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  // Cleared before the rethrow, so a later call neither waits for nor ends the failed half.
  running_ = -1;
  if (error) std::rethrow_exception(error);
  half_(buffers_[done].data(), frames_[done]);
}

void ReadAheadPass::Take(const uint8_t* capture, int32_t frames) {
  const int next = running_ == 0 ? 1 : 0;
  std::memcpy(buffers_[next].data(), capture, static_cast<size_t>(frames) * kCaptureFrameBytes);
  frames_[next] = frames;
  // Runs before EndRunning, in parallel with the workers on the other slot.
  if (look_) look_(buffers_[next].data(), frames, next);
  EndRunning();
  running_ = next;
  for (size_t i = 0; i < workers_.size(); ++i) workers_[i]->Start(RunJob, &jobs_[i]);
}

void ReadAheadPass::Finish() {
  EndRunning();
}

}  // namespace quadrion::offline
