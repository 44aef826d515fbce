// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's alignment calibration from the running stream. Three threads
// share it:
// - the UI thread asks for a recording, watches its progress, and hands over
//   a bank with the measured delays;
// - the stream's worker (BeforeHalf) copies each captured half into the
//   recording, warms the handed bank on the same halves and swaps its channels
//   into the running chain between two halves, without allocating or locking;
// - a thread of its own measures the full recording.
// The recording and the handed bank are the UI thread's: it allocates and
// frees them, and frees them only once the worker has let go of them (a flag
// it sets last) or the stream has stopped (the worker has been joined).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/stream_engine.h"
#include "demod/alignment.h"
#include "demod/chain_options.h"

namespace quadrion {

class LiveCalibration : public HalfTap {
 public:
  // Halves the handed bank runs beside the chain before it takes over: its
  // filters have settled by then, so that the output goes on without a step
  // and is what a chain with its delays from the start gives, but for the
  // rounding that the recursive sections carry from a different past.
  static constexpr int kWarmHalves = 2;

  // `positions` as the worker reads them (the handed bank warms with them).
  explicit LiveCalibration(const ControlPositions& positions);
  ~LiveCalibration() override;  // stops and joins a measurement
  LiveCalibration(const LiveCalibration&) = delete;
  LiveCalibration& operator=(const LiveCalibration&) = delete;

  // --- UI thread ---
  // Records the next `frames` captured frames; false (nothing done) while a
  // recording or a hand-over is under way.
  bool Record(int64_t frames);
  bool Recording() const { return recording_ != nullptr; }
  int64_t RecordedFrames() const;
  // Once the recording is full, measures it on a thread of its own with the
  // chain's threshold and pre-gain (`settings`), band (`chain`) and carrier
  // gate, and calls `done` on that thread when TakeMeasurement has the
  // result; true when it started.
  bool MeasureWhenRecorded(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                           std::function<void()> done);
  // The finished measurement, once.
  std::optional<std::array<AlignmentEstimate, 2>> TakeMeasurement();
  // With it (read after TakeMeasurement gave one): the difference path's model
  // where the recording tells which the record needs (a side's channel playing
  // alone), and the sentence that says what it found either way.
  const std::optional<DiffPathModel>& measuredModel() const { return model_; }
  const std::string& modelFinding() const { return modelFinding_; }
  // Hands `next` (built on the running bank's tables) to the worker, which
  // swaps its channels of the sides in `sides` into the chain between two
  // halves; the other sides' go on undisturbed.
  void HandOver(std::unique_ptr<DemodBank> next, std::array<bool, 2> sides);
  // True once the worker has swapped; the old channels are then freed.
  bool TakeOver();
  bool HandingOver() const { return next_ != nullptr; }
  // The stream has stopped (its worker joined): a recording is dropped, a
  // hand-over is finished at once on `bank` (true when one was).
  bool StreamStopped(DemodBank* bank);
  // Stops a measurement under way without calling its `done`, and waits for it.
  void StopMeasurement();

  // --- the worker ---
  void BeforeHalf(DemodBank& bank, int k, const uint8_t* capture) override;

 private:
  void JoinMeasurement();
  void SwapSides(DemodBank& bank);

  const ControlPositions& positions_;
  // The recording: its bytes, size and how much the worker has filled.
  std::unique_ptr<uint8_t[]> recording_;
  int64_t recordFrames_ = 0;
  std::atomic<uint8_t*> recordTo_{nullptr};  // published to the worker
  std::atomic<int64_t> recorded_{0};
  std::atomic<bool> recordFull_{false};  // the worker's last touch of the recording
  // The hand-over: the bank, the worker's count of warm halves and its scratch output.
  std::unique_ptr<DemodBank> next_;
  std::array<bool, 2> nextSides_{};
  std::atomic<DemodBank*> nextTo_{nullptr};  // published to the worker
  std::atomic<bool> swapped_{false};         // the worker's last touch of the bank
  int warmed_ = 0;                           // the worker's, or anyone's while stopped
  std::vector<uint8_t> scratch_;
  // The measurement.
  std::thread measuring_;
  std::atomic<bool> stopMeasuring_{false};
  std::array<AlignmentEstimate, 2> found_;  // the measuring thread's until `measured_`
  std::optional<DiffPathModel> model_;      // likewise
  std::string modelFinding_;                // likewise
  std::atomic<bool> measured_{false};
};

}  // namespace quadrion
