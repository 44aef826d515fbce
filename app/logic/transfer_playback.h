// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Playing a transfer file through the live chain to the chosen playback device,
// as if it came from the pick-up, so that the scroll bars, Auto, the gauges and
// the lamp work on it before anything is written. UI thread only; the file's
// pacing thread reports the end through a queued call (UiCall::kTransferEnded).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/logic/form_view.h"
#include "audio/file_capture.h"
#include "audio/stream_engine.h"

namespace quadrion {

class TransferPlayback {
 public:
  // How often the title shows the transfer's position.
  static constexpr int kPositionIntervalMs = 250;

  // `setup` is the window's stream set-up, whose sound system a transfer
  // replaces while it plays; `titleChanged` refreshes the title.
  TransferPlayback(FormView& view, StreamSetup& setup, std::function<void()> titleChanged);

  // The live sound system, set once at the window's construction.
  void SetLiveSound(SoundSystem* sound) { liveSound_ = sound; }
  // Stops whatever plays and plays the transfer at `path` (UTF-8); false,
  // with the reason in a notice, when the file or the stream will not play.
  bool Play(const std::string& path);
  // File > Stop transfer.
  void Stop();
  // The queued call of UiCall::kTransferEnded.
  void Ended();
  // The stream's running display changed; stopped, the stream goes back to
  // the live devices.
  void StreamShown(bool isRunning);
  // The transfer playing, null while the stream is live or stopped.
  const FileCaptureSystem* transfer() const { return transfer_.get(); }
  // Pause (silence, the position standing) and go on; a seek to a frame of
  // the transfer. False when nothing plays (or it cannot seek).
  bool SetPaused(bool paused);
  bool Seek(int64_t frame);
  // What the title says of it: "side 1.wav 0:12 / 3:40", "side 1.wav: ended".
  std::string Title() const;

 private:
  FormView& view_;
  StreamSetup& setup_;
  std::function<void()> titleChanged_;
  SoundSystem* liveSound_ = nullptr;
  std::unique_ptr<FileCaptureSystem> transfer_;
  uint64_t number_ = 0;
  std::string name_;
  std::string state_;
  std::mutex endMutex_;
  uint64_t endNumber_ = 0;  // guarded by endMutex_, as is:
  std::string endError_;
};

}  // namespace quadrion
