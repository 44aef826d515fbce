// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/live_calibration.h"

#include <algorithm>
#include <cstring>

#include "demod/alignment_run.h"
#include "demod/stream_format.h"
#include "offline/model_choice.h"

namespace quadrion {

// Captures a stretch of the running stream, measures alignment from it on a separate thread, and
// exchanges a replacement bank's channels into the running one. Work passes between threads
// through atomics: a pointer published with a release store gives the worker a buffer or bank, and
// a flag the worker sets last gives it back. The usual order is Record, MeasureWhenRecorded,
// TakeMeasurement, HandOver, TakeOver; StreamStopped settles whatever the worker had not finished.
LiveCalibration::LiveCalibration(const ControlPositions& positions)
    : positions_(positions), scratch_(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes) {}

LiveCalibration::~LiveCalibration() {
  StopMeasurement();
}

void LiveCalibration::StopMeasurement() {
  stopMeasuring_ = true;
  JoinMeasurement();
}

void LiveCalibration::JoinMeasurement() {
  if (measuring_.joinable()) measuring_.join();
}

bool LiveCalibration::Record(int64_t frames) {
  if (recording_ || next_ || frames <= 0) return false;
  recording_ = std::make_unique<uint8_t[]>(static_cast<size_t>(frames) * kCaptureFrameBytes);
  recordFrames_ = frames;
  recorded_.store(0, std::memory_order_relaxed);
  recordFull_.store(false, std::memory_order_relaxed);
  // Published last, so that a worker which sees the pointer also sees the frame count and the
  // zeroed progress.
  recordTo_.store(recording_.get(), std::memory_order_release);
  return true;
}

int64_t LiveCalibration::RecordedFrames() const {
  return recording_ ? recorded_.load(std::memory_order_acquire) : 0;
}

bool LiveCalibration::MeasureWhenRecorded(const BlockSettings& settings, const ChainOptions& chain,
                                          bool gate, std::function<void()> done) {
  if (!recording_ || !recordFull_.load(std::memory_order_acquire)) return false;
  JoinMeasurement();  // an earlier one has called its `done` and is leaving
  stopMeasuring_ = false;
  measured_.store(false, std::memory_order_relaxed);
  // The buffer moves into the thread's closure, so recording_ is null from here and Record can
  // start again during the measurement. `done` must not call StopMeasurement, which would join the
  // thread it runs on.
  measuring_ = std::thread([this, settings, chain, gate, done = std::move(done),
                            recording = std::move(recording_), frames = recordFrames_] {
    found_ = MeasureAlignment(recording.get(), frames, settings, chain, gate, &stopMeasuring_);
    if (stopMeasuring_) return;
    // Which difference path the record needs, where the recording can tell;
    // the chain's own otherwise.
    offline::ModelChoicePass pass;
    pass.AddCapture(recording.get(), static_cast<int32_t>(frames));
    const offline::ModelChoice choice =
        pass.Choose(settings, chain, gate, chain.diffPath, offline::ModelBasis::kDefault);
    if (stopMeasuring_) return;
    // Cleared first, or an earlier measurement's model would survive when this recording gives
    // none.
    model_.reset();
    if (choice.basis == offline::ModelBasis::kTransfer) model_ = choice.model;
    modelFinding_ = offline::ModelChoiceLine(choice);
    measured_.store(true, std::memory_order_release);
    done();
  });
  return true;
}

std::optional<std::array<AlignmentEstimate, 2>> LiveCalibration::TakeMeasurement() {
  // The exchange hands the result out once; its acquire also makes the model and its sentence
  // visible.
  if (!measured_.exchange(false, std::memory_order_acquire)) return std::nullopt;
  return found_;
}

void LiveCalibration::HandOver(std::unique_ptr<DemodBank> next, std::array<bool, 2> sides) {
  next_ = std::move(next);
  nextSides_ = sides;
  warmed_ = 0;
  swapped_.store(false, std::memory_order_relaxed);
  nextTo_.store(next_.get(), std::memory_order_release);
}

bool LiveCalibration::TakeOver() {
  if (!next_ || !swapped_.load(std::memory_order_acquire)) return false;
  next_.reset();  // now holding the chain's old channels
  return true;
}

bool LiveCalibration::StreamStopped(DemodBank* bank) {
  // A full recording is kept and can still be measured after the stop.
  if (recording_ && !recordFull_.load(std::memory_order_acquire)) {
    recordTo_.store(nullptr, std::memory_order_relaxed);
    recording_.reset();
  }
  if (!next_) return false;
  nextTo_.store(nullptr, std::memory_order_relaxed);
  // Swaps even if the bank is not fully warmed. A second swap after the worker's would put the old
  // channels back.
  if (!swapped_.load(std::memory_order_acquire) && bank != nullptr) SwapSides(*bank);
  next_.reset();
  return true;
}

void LiveCalibration::SwapSides(DemodBank& bank) {
  for (int side = 0; side < 2; ++side) {
    if (nextSides_[side]) bank.SwapChannel(side, *next_);
  }
}

void LiveCalibration::BeforeHalf(DemodBank& bank, int k, const uint8_t* capture) {
  if (uint8_t* to = recordTo_.load(std::memory_order_acquire)) {
    const int64_t done = recorded_.load(std::memory_order_relaxed);
    // The last copy may be short: with 10 frames left, only 10 are taken from the half.
    const int64_t n = std::min<int64_t>(kHalfFrames, recordFrames_ - done);
    std::memcpy(to + done * kCaptureFrameBytes, capture,
                static_cast<size_t>(n) * kCaptureFrameBytes);
    recorded_.store(done + n, std::memory_order_release);
    if (done + n == recordFrames_) {
      // Cleared before the full flag is raised: afterwards the UI thread may publish a new buffer,
      // which a later null would wipe out.
      recordTo_.store(nullptr, std::memory_order_relaxed);
      recordFull_.store(true, std::memory_order_release);
    }
  }
  if (DemodBank* next = nextTo_.load(std::memory_order_acquire)) {
    // With kWarmHalves at 2, two calls warm the bank and the third swaps, before its own half is
    // warmed.
    if (warmed_ < kWarmHalves) {
      next->carrierGate = bank.carrierGate.load();
      ProcessHalf(*next, k, capture, scratch_.data(), {&positions_, nullptr, nullptr, nullptr});
      ++warmed_;
    } else {
      SwapSides(bank);
      nextTo_.store(nullptr, std::memory_order_relaxed);
      swapped_.store(true, std::memory_order_release);
    }
  }
}

}  // namespace quadrion
