// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/transfer_playback.h"

#include <exception>

#include "app/logic/notices.h"
#include "audio/transfer_file.h"
#include "demod/demod_bank.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

std::string Clock(int64_t frames) {
  const int64_t seconds = frames / kSampleRate;
  const int64_t s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

}  // namespace

TransferPlayback::TransferPlayback(FormView& view, StreamSetup& setup,
                                   std::function<void()> titleChanged)
    : view_(view), setup_(setup), titleChanged_(std::move(titleChanged)) {}

bool TransferPlayback::Play(const std::string& path) {
  if (!demodBank || liveSound_ == nullptr) return false;
  std::unique_ptr<CaptureFrameSource> source;
  try {
    source = OpenTransferFile(path);
  } catch (const std::exception& e) {
    view_.ShowNotice(notices::TransferNotPlayable(e.what()));
    return false;
  }
  SetRunning(false);  // what plays now, live or another transfer, stops first
  const uint64_t number = ++number_;
  // From the pacing thread: the end waits here for the window's own thread.
  auto ended = [this, number](const std::string& error) {
    {
      std::lock_guard lock(endMutex_);
      endNumber_ = number;
      endError_ = error;
    }
    view_.PostToUiThread(UiCall::kTransferEnded);
  };
  transfer_ = std::make_unique<FileCaptureSystem>(*liveSound_, std::move(source), ended);
  name_ = transfer_->Name();
  state_.clear();
  setup_.sound = transfer_.get();
  ConfigureStream(setup_);
  // A start that fails ends the transfer (StreamShown) and says why (StartFailed).
  if (!SetRunning(true)) {
    name_.clear();
    titleChanged_();
    return false;
  }
  view_.StartTimer(UiTimer::kTransferPosition, kPositionIntervalMs);
  titleChanged_();
  return true;
}

bool TransferPlayback::SetPaused(bool paused) {
  if (!transfer_) return false;
  transfer_->SetPaused(paused);
  titleChanged_();
  return true;
}

bool TransferPlayback::Seek(int64_t frame) {
  if (!transfer_ || !transfer_->Seek(frame)) return false;
  titleChanged_();
  return true;
}

void TransferPlayback::Stop() {
  if (transfer_) SetRunning(false);
}

void TransferPlayback::Ended() {
  std::string error;
  {
    std::lock_guard lock(endMutex_);
    // A transfer stopped and replaced since it reported is no longer news.
    if (endNumber_ != number_ || !transfer_) return;
    error = endError_;
  }
  state_ = error.empty() ? "ended" : "could not be read";
  SetRunning(false);
  if (!error.empty()) view_.ShowNotice(notices::TransferStopped(error));
}

void TransferPlayback::StreamShown(bool isRunning) {
  if (isRunning && !transfer_) name_.clear();  // live again
  if (!isRunning && transfer_) {
    // The worker has left: the stream goes back to the live devices.
    if (state_.empty()) state_ = "stopped at " + Clock(transfer_->Position());
    view_.StopTimer(UiTimer::kTransferPosition);
    setup_.sound = liveSound_;
    ConfigureStream(setup_);
    transfer_.reset();
  }
  view_.SetStopTransferEnabled(transfer_ != nullptr);
}

std::string TransferPlayback::Title() const {
  if (name_.empty()) return {};
  if (!transfer_) return name_ + ": " + state_;
  std::string at = Clock(transfer_->Position());
  if (transfer_->Frames() >= 0) at += " / " + Clock(transfer_->Frames());
  return name_ + (transfer_->Paused() ? " paused at " : " ") + at;
}

}  // namespace quadrion
