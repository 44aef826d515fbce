// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A transfer played through the live chain as if it came from the pick-up: a
// sound system whose capture device delivers the transfer's frames half a
// ring at a time, at the pace of the playback device's clock (or of a steady
// clock when the device keeps none), while playback goes to the sound system
// underneath. The stream engine drives it as it drives a sound card.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/capture_frame_source.h"
#include "audio/sound_system.h"

namespace quadrion {

// Frames elapsed at 96 kHz; only differences between its readings count.
using FrameClock = std::function<int64_t()>;

class FileCaptureSystem : public SoundSystem {
 public:
  // Called once on the pacing thread when the transfer has been played out
  // (`error` empty) or when it could not be read on (`error` says why); it
  // must hand the news to its own thread and not block. After it no half is
  // delivered.
  using EndCallback = std::function<void(const std::string& error)>;

  // `playback` must outlive this object; `source` is read from the capture's
  // start on (one start only: the source is not rewound).
  FileCaptureSystem(SoundSystem& playback, std::unique_ptr<CaptureFrameSource> source,
                    EndCallback ended);
  ~FileCaptureSystem() override;

  // Paces by `clock` instead of the playback device's clock; before the start.
  void SetClock(FrameClock clock);
  // The transfer's frames read so far, and in all (-1 when not known); any thread.
  int64_t Position() const;
  int64_t Frames() const;
  std::string Name() const;
  // Paused, the capture delivers silence and the position stands; any thread.
  void SetPaused(bool paused);
  bool Paused() const;
  // The next half is read from `frame` on (clamped to the transfer); false
  // where the source cannot seek. Any thread; the pacing thread seeks.
  bool Seekable() const;
  bool Seek(int64_t frame);

  // Halves of silence after the transfer's last frame before the end is
  // reported: the stream runs one ring behind the capture, so the last half
  // of sound has been played by then.
  static constexpr int kTrailingHalves = 2;

  // SoundSystem: capture from the transfer, the rest from `playback`.
  bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) override;
  bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) override;
  bool EnumeratePlayback(DeviceFoundCallback callback, void* context) override;
  bool EnumerateCapture(DeviceFoundCallback callback, void* context) override;
  void AskServerForStreamRate(bool on) override;
  std::string LastFailure() const override;
  std::string StartWarning() const override;

  struct Shared;  // with the devices and buffers it hands out

 private:
  SoundSystem& playback_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quadrion
