// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// File > Calibrate alignment, as a window runs it: record the running stream
// for kCalibrationSeconds, measure each side's sum-path delay on a thread of
// its own, hand a bank with the delays to the worker, and tell the result.
// UI thread only, but for the LiveCalibration it drives (the worker's tap).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/logic/form_view.h"
#include "app/logic/live_calibration.h"
#include "demod/chain_options.h"

namespace quadrion {

class CalibrationFlow {
 public:
  static constexpr int kCalibrationSeconds = 30;

  // `chain` is the window's chain, which an applied calibration changes;
  // `progressChanged` refreshes the title.
  CalibrationFlow(FormView& view, const ControlPositions& positions, ChainOptions& chain,
                  std::function<void()> progressChanged);

  // The worker's tap, for the stream's set-up.
  HalfTap* tap() { return &calibration_; }
  bool calibrating() const { return phase_ != Phase::kIdle; }
  // Whether a calibration has been applied: Store config then writes the delays.
  bool calibrated() const { return calibrated_; }
  // What the title says of it (empty when idle).
  const std::string& progress() const { return progress_; }

  // The menu item: starts a recording of the running stream.
  void Begin(DemodBank* bank);
  // After each block on the UI thread: a full recording is measured, a
  // hand-over that the worker finished is applied.
  void Poll(const BlockSettings& settings, DemodBank* bank);
  // The queued call of UiCall::kCalibrationMeasured.
  void Measured(DemodBank* bank);
  // The stream's running display changed (the worker has left when stopped).
  void StreamShown(bool isRunning, DemodBank* bank, const BlockSettings& settings);
  // The window closes: no result is told from here on (Closing), and a
  // measurement under way is stopped once the stream has (Close).
  void Closing() { closed_ = true; }
  void Close();

 private:
  enum class Phase { kIdle, kRecording, kMeasuring, kHandingOver };
  void Applied();
  void ShowProgress();

  FormView& view_;
  ChainOptions& chain_;
  LiveCalibration calibration_;
  Phase phase_ = Phase::kIdle;
  ChainOptions calibratedChain_;
  std::string found_;
  bool calibrated_ = false;
  bool closed_ = false;
  std::string progress_;
  std::function<void()> progressChanged_;
};

}  // namespace quadrion
