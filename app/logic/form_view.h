// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the main window's logic asks of a window: the drawing of its controls,
// its boxes and its thread hand-over. Each toolkit's window implements it; the
// logic (FormLogic) decides what is shown and when. Every call is made on the
// UI thread but PostToUiThread, which any thread may make.
#include <cstdint>
#include <string>

#include "demod/block_processor.h"

namespace quadrion {

// The four scroll bars the block processor reads.
enum class Bar { kLev30k, kLevsepL, kLevsepR, kLevgain };
// Their ranges, 0 to this.
inline constexpr int kSeparationBarMax = 100;
inline constexpr int kGainBarMax = 8;
constexpr int BarMax(Bar bar) {
  return bar == Bar::kLevgain ? kGainBarMax : kSeparationBarMax;
}

// The colours of the carrier lamp `CD4rader`.
enum class LampColour { kButtonFace, kRed, kGreen };
inline constexpr uint32_t kLampRedRgb = 0xFF0000;
inline constexpr uint32_t kLampGreenRgb = 0x008000;

// What a queued call runs on the UI thread.
enum class UiCall { kWindowUpdates, kCalibrationMeasured, kTransferEnded };
// The logic's timers: a lost server tried again, the transfer's position shown.
enum class UiTimer { kServerRetry, kTransferPosition };

class FormView {
 public:
  virtual ~FormView() = default;
  // A gauge `levCH1`..`levCH4` (channel 0..3); the gauge limits it to 0..100.
  virtual void SetGauge(int channel, int value) = 0;
  // A scroll bar's position; the bar limits it to its range, and reports a
  // change to FormLogic::PositionChanged.
  virtual void SetPosition(Bar bar, int value) = 0;
  virtual int Position(Bar bar) const = 0;
  virtual void ShowLamp(LampColour colour) = 0;
  // The lamp's hint while a carrier is missing from the sound (empty: none).
  virtual void SetLampHint(const std::string& /*hint*/) {}
  // The caption of `btnStartStop` and the enabled states of `menuStart` and
  // `menuStop`; stopped, a window also shows its extra views as stopped.
  virtual void ShowRunningDisplay(bool running) = 0;
  virtual void SetCalibrateEnabled(bool enabled) = 0;
  virtual void SetStopTransferEnabled(bool enabled) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // The one box of the window's own messages, not modal; a newer text
  // replaces an older one still up.
  virtual void ShowNotice(const std::string& text) = 0;
  // The same with a button that applies `fix` (FormLogic::ApplyNoticeFix); a
  // window without such a button shows the text alone.
  virtual void ShowNoticeWithFix(const std::string& text, const std::string& /*fix*/) {
    ShowNotice(text);
  }
  // A line of news that needs no answer (settings stored, a model chosen),
  // under or beside the layout's controls; empty clears it.
  virtual void ShowStatus(const std::string& /*text*/) {}
  // The box that tells a calibration's result, likewise.
  virtual void ShowCalibrationResult(const std::string& text) = 0;
  virtual void ShowSaveEn() = 0;
  virtual void SetSaveEnChecked(bool checked) = 0;
  // A block's result after the logic applied it (extra views: the carrier's).
  virtual void BlockShown(const BlockResult& /*result*/) {}
  // The stream has stopped for good at the close: views go before the state.
  virtual void ClosingViews() {}
  // Any thread: runs FormLogic::RunUiCall(call) on the UI thread, later.
  virtual void PostToUiThread(UiCall call) = 0;
  // Starts (or restarts) a repeating timer calling FormLogic::OnTimer; stops it.
  virtual void StartTimer(UiTimer timer, int intervalMs) = 0;
  virtual void StopTimer(UiTimer timer) = 0;
  virtual uintptr_t NativeHandle() const = 0;
};

}  // namespace quadrion
