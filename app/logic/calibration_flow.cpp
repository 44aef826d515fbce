// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/calibration_flow.h"

#include <cstdio>

#include "audio/stream_engine.h"
#include "demod/demod_bank.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

constexpr const char* kResultHead = "Alignment of the sum path:\n";

}  // namespace

CalibrationFlow::CalibrationFlow(FormView& view, const ControlPositions& positions,
                                 ChainOptions& chain, std::function<void()> progressChanged)
    : view_(view),
      chain_(chain),
      calibration_(positions),
      progressChanged_(std::move(progressChanged)) {}

void CalibrationFlow::Begin(DemodBank* bank) {
  if (!running || calibrating() || !bank) return;
  if (!calibration_.Record(int64_t{kCalibrationSeconds} * kSampleRate)) return;
  phase_ = Phase::kRecording;
  view_.SetCalibrateEnabled(false);
  ShowProgress();
}

void CalibrationFlow::Poll(const BlockSettings& settings, DemodBank* bank) {
  if (phase_ == Phase::kRecording && bank) {
    // From the measuring thread: the result waits in calibration_.
    auto done = [this] { view_.PostToUiThread(UiCall::kCalibrationMeasured); };
    if (calibration_.MeasureWhenRecorded(settings, chain_, bank->carrierGate, done)) {
      phase_ = Phase::kMeasuring;
    }
  } else if (phase_ == Phase::kHandingOver && calibration_.TakeOver()) {
    Applied();
  }
  ShowProgress();
}

void CalibrationFlow::Measured(DemodBank* bank) {
  const auto measured = calibration_.TakeMeasurement();
  if (!measured || phase_ != Phase::kMeasuring || !bank) return;
  const std::array<AlignmentEstimate, 2>& found = *measured;
  calibratedChain_ = chain_;
  std::string text;
  for (size_t side = 0; side < 2; ++side) {
    const AlignmentEstimate& e = found[side];
    text += side == 0 ? "left " : "right ";
    if (e.delay) {
      calibratedChain_.sumDelay[side] = *e.delay;
      text += Format("%.2f", *e.delay) + " samples\n";
    } else {
      // A side the signal cannot tell keeps the delay it has.
      text += std::string("- (") + AlignmentDoubtText(e.doubt) + "): keeps " +
              Format("%g", chain_.sumDelay[side]) + "\n";
    }
  }
  // The difference path's model, where the recording says which the record needs.
  if (const std::optional<DiffPathModel>& model = calibration_.measuredModel())
    calibratedChain_.diffPath = *model;
  text += calibration_.modelFinding() + "\n";
  found_ = text;
  if (calibratedChain_ == chain_) {
    phase_ = Phase::kIdle;
    ShowProgress();
    view_.ShowCalibrationResult(kResultHead + found_ + "\nThe chain is left as it was.");
    return;
  }
  // Built here, on the running bank's tables; the worker warms it and swaps
  // its channels in between two halves.
  // A side whose delay stays keeps its channel undisturbed.
  auto next = std::make_unique<DemodBank>(calibratedChain_, *bank);
  // A new model is both sides'.
  const bool model = !(calibratedChain_.diffPath == chain_.diffPath);
  const std::array<bool, 2> sides{model || calibratedChain_.sumDelay[0] != chain_.sumDelay[0],
                                  model || calibratedChain_.sumDelay[1] != chain_.sumDelay[1]};
  if (running) {
    calibration_.HandOver(std::move(next), sides);
    phase_ = Phase::kHandingOver;
    ShowProgress();
  } else {
    for (int side = 0; side < 2; ++side) {
      if (sides[static_cast<size_t>(side)]) bank->SwapChannel(side, *next);
    }
    Applied();
  }
}

void CalibrationFlow::StreamShown(bool isRunning, DemodBank* bank, const BlockSettings& settings) {
  if (!isRunning && calibrating()) {
    // The worker has left: a recording that is not full is dropped, and
    // delays that were being handed over reach the chain at once.
    if (calibration_.StreamStopped(bank)) {
      Applied();
    } else if (phase_ == Phase::kRecording && calibration_.Recording()) {
      Poll(settings, bank);  // a recording filled by the last half is measured all the same
    } else if (phase_ == Phase::kRecording) {
      phase_ = Phase::kIdle;
      view_.ShowCalibrationResult("The calibration was cancelled: the stream stopped before " +
                                  std::to_string(kCalibrationSeconds) + " s of it were recorded.");
    }
  }
  view_.SetCalibrateEnabled(isRunning && !calibrating());
  ShowProgress();
}

void CalibrationFlow::Close() {
  calibration_.StopMeasurement();
}

void CalibrationFlow::Applied() {
  chain_ = calibratedChain_;
  calibrated_ = true;
  phase_ = Phase::kIdle;
  view_.SetCalibrateEnabled(running);
  ShowProgress();
  if (closed_) return;
  view_.ShowCalibrationResult(kResultHead + found_ +
                              "\nApplied to the chain; File > Store config keeps it.");
}

void CalibrationFlow::ShowProgress() {
  switch (phase_) {
    case Phase::kIdle:
      progress_.clear();
      break;
    case Phase::kRecording:
      progress_ = "Calibrating\u2026 " +
                  std::to_string(calibration_.RecordedFrames() / kSampleRate) + " s of " +
                  std::to_string(kCalibrationSeconds);
      break;
    case Phase::kMeasuring:
      progress_ = "Calibrating\u2026 measuring";
      break;
    case Phase::kHandingOver:
      progress_ = "Calibrating\u2026 applying";
      break;
  }
  if (progressChanged_) progressChanged_();
}

}  // namespace quadrion
