// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A deterministic in-process sound system: the test double of the sound-device
// layer.
//
// Devices: AddCaptureDevice / AddPlaybackDevice list devices (after the primary
// entry, which enumeration always reports first with a null id). An all-zero or
// null id opens the first device added; an unknown id fails.
//
// Time: nothing moves on its own. Advance(frames) (or AdvanceHalves(n)) moves
// the cursor of every started capture buffer and playing playback buffer by that
// many frames: capture fills its ring from the source, notifications fire for
// every position the cursor passes, playback appends what its ring holds at the
// cursor to Played(). StartClock() instead advances in real time on its own
// thread until StopClock().
//
// Capture source: SetCaptureData(bytes) (6-byte frames, then silence after its
// end) or SetCaptureSource(generator); frame 0 is the first frame after Start.
//
// Failures: Fail(SimCall::X) makes every later call X fail until Fail(X, false).
//
// Typical use with the stream engine:
//   SimSoundSystem sim;
//   sim.AddCaptureDevice(guidA, "Line In");
//   sim.AddPlaybackDevice(guidB, "Speakers");
//   sim.SetCaptureData(frames);
//   ... SetRunning(true) ...
//   sim.AdvanceHalves(1);          // half 0 captured; the worker processes it
//   sim.WaitPlaybackUnlocks(1);    // until the worker has written playback half 0
//   ... SetRunning(false); sim.Played() ...
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_system.h"

namespace quadrion {

// The calls whose failure can be injected.
enum class SimCall {
  CaptureCreate,
  CreateCaptureBuffer,
  CaptureGetCaps,
  QueryNotify,
  CaptureLock,
  PlaybackCreate,
  SetCooperativeLevel,
  CreateSoundBuffer,
  PlaybackGetCaps,
  PlaybackLock,
  kCount
};

// Fills `frames` 6-byte capture frames at `out`; `firstFrame` counts from Start.
using SimCaptureSource = std::function<void(int64_t firstFrame, int32_t frames, uint8_t* out)>;

class SimSoundSystem : public SoundSystem {
 public:
  SimSoundSystem();
  ~SimSoundSystem() override;  // stops the clock; every object it made must be gone

  // --- set-up ---
  // `name` is the module name enumeration reports (the saved device name).
  void AddCaptureDevice(const DeviceGuid& guid, const std::string& description,
                        const std::string& name = "");
  void AddPlaybackDevice(const DeviceGuid& guid, const std::string& description,
                         const std::string& name = "");
  void SetCaptureData(std::vector<uint8_t> bytes);
  void SetCaptureSource(SimCaptureSource source);
  void Fail(SimCall call, bool fail = true);
  // The size GetCaps reports for new capture buffers (0: the size requested).
  void SetReportedCaptureBytes(uint32_t bytes);
  // The started capture (playing playback) buffers lose their device for good,
  // as when it is unplugged: they stop moving and report `why` as their
  // failure; capture signals its notifications once.
  void LoseCapture(const std::string& why, bool serverLost = false);
  void LosePlayback(const std::string& why);
  // The started capture buffers report a gap of `millis` (a sound server
  // that stalled and went on) to the worker's next look.
  void StallCapture(int64_t millis);

  // --- time ---
  void Advance(int64_t frames);
  void AdvanceHalves(int32_t halves);  // 24000 frames each
  // Advances in steps of `stepFrames` at real-time pace (speed 2 = twice as fast).
  void StartClock(int32_t stepFrames = 960, double speed = 1.0);
  void StopClock();

  // --- what happened ---
  // Bytes played since the first Play, 12-byte frames. A region that was locked
  // while the cursor passed it is recorded as zeros and counted.
  std::vector<uint8_t> Played() const;
  int64_t PlayedWhileLocked() const;
  // Waits (up to `timeout`) until the playback buffers have been unlocked `count`
  // times in total since construction; false on time-out.
  bool WaitPlaybackUnlocks(int64_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int64_t PlaybackUnlocks() const;
  int64_t CaptureUnlocks() const;

  // Objects currently alive (created and not yet released).
  int32_t CaptureDevicesHeld() const;
  int32_t CaptureBuffersHeld() const;
  int32_t PlaybackDevicesHeld() const;
  int32_t PlaybackBuffersHeld() const;
  bool CaptureRunning() const;   // a capture buffer is started
  bool PlaybackPlaying() const;  // a playback buffer plays

  // Every call made on the system and its objects, in order, by name
  // ("CaptureCreate", "CreateCaptureBuffer", "CaptureGetCaps", "QueryNotify",
  // "SetNotificationPositions", "CaptureStart", "CaptureLock", "CaptureUnlock",
  // "CaptureStop", "CaptureBufferRelease", "CaptureDeviceRelease",
  // "PlaybackCreate", "SetCooperativeLevel", "CreateSoundBuffer",
  // "PlaybackGetCaps", "Play", "PlaybackLock", "PlaybackUnlock", "PlaybackStop",
  // "PlaybackBufferRelease", "PlaybackDeviceRelease").
  std::vector<std::string> Calls() const;
  void ClearCalls();

  // What the last successful calls were given.
  DeviceGuid LastCaptureGuid() const;
  DeviceGuid LastPlaybackGuid() const;
  std::vector<uint32_t> NotificationOffsets() const;
  uintptr_t CooperativeWindow() const;
  uint32_t CooperativeLevel() const;
  CaptureBufferDesc LastCaptureDesc() const;  // format pointer cleared
  PlaybackBufferDesc LastPlaybackDesc() const;
  SoundFormat LastCaptureFormat() const;
  SoundFormat LastPlaybackFormat() const;

  // --- SoundSystem ---
  bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) override;
  bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) override;
  bool EnumeratePlayback(DeviceFoundCallback callback, void* context) override;
  bool EnumerateCapture(DeviceFoundCallback callback, void* context) override;
  void AskServerForStreamRate(bool on) override;
  bool ServerRateAsked() const;  // what the last call said (true before any)
  // A start's warning, as a sound server at 48 kHz gives it, while the
  // server is not asked for the stream's rate (empty: none).
  void SetRateWarning(const std::string& warning);
  std::string StartWarning() const override;

  struct State;  // shared with the device objects

 private:
  std::unique_ptr<State> state_;
  std::thread clock_;
  std::mutex clockMutex_;
  std::condition_variable clockWake_;
  bool clockStop_ = false;
};

}  // namespace quadrion
