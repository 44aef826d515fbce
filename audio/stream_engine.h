// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The live chain: capture and playback ring buffers of 48000 frames worked in
// two halves, and a worker that demodulates each captured half into the
// matching playback half, one buffer (500 ms) behind the input.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "audio/sound_system.h"
#include "demod/block_processor.h"
#include "demod/demod_bank.h"

namespace quadrion {

// What the engine needs of the window.
class StreamHost {
 public:
  virtual ~StreamHost() = default;
  // Called on the UI thread at the end of every SetRunning: the caption of
  // btnStartStop and the enabled state of menuStart and menuStop.
  virtual void ShowRunning(bool running) = 0;
  // Called on the worker as it leaves its loop; the window must hand it to
  // its own thread (queued call) and not block.
  virtual void SetCarrierLamp(bool seen) = 0;
  // The native window handle given to the playback device's cooperative level.
  virtual uintptr_t WindowHandle() const = 0;
  // Called on the worker when a device stopped for good (`why` names it and
  // says what happened), just before the worker leaves its loop. The window
  // hands it to its own thread, which calls StopFailedStream and tells the user.
  virtual void StreamFailed(const std::string& /*why*/) {}
  // Called on the UI thread when SetRunning(true) could not start the stream,
  // after ShowRunning(false): `why` names the device and what it refused.
  virtual void StartFailed(const std::string& /*why*/) {}
  // Called on the UI thread after a start that worked when the sound system
  // has a warning about the devices (the stream will lose its carrier).
  virtual void StartWarning(const std::string& /*what*/) {}
  // Called on the worker when a device moved no sound for `millis` and then
  // went on (its sound server stalled). The window hands it to its own
  // thread, which calls ResynchroniseStream and notes the gap.
  virtual void StreamGap(int64_t /*millis*/) {}
};

// Sees each captured half on the worker just before it is demodulated, with
// the bank that will demodulate it (the window's calibration). It must
// neither allocate nor block.
class HalfTap {
 public:
  virtual ~HalfTap() = default;
  virtual void BeforeHalf(DemodBank& bank, int k, const uint8_t* capture) = 0;
};

// Everything a start uses. Set before the first SetRunning(true).
struct StreamSetup {
  SoundSystem* sound = nullptr;
  // The bank whose flags the window sets (the requests, the gate, the log),
  // and which the tap sees.
  DemodBank* bank = nullptr;
  // What demodulates the halves; none: the chain of `bank`, on the worker's thread.
  HalfDecoder* decoder = nullptr;
  BlockPorts ports;  // positions, result sink (the window), log sink
  StreamHost* host = nullptr;
  HalfTap* tap = nullptr;  // none: the halves go straight to the chain
  // How long a stop lets playback loop on after waking the worker (which is
  // joined in any case); tests shorten it.
  std::chrono::milliseconds stopPause{500};
};

// Ignored while a worker runs (the worker reads the setup); call it stopped.
void ConfigureStream(const StreamSetup& setup);

// Starts (true) or stops (false) the live chain; returns the resulting state
// and shows it on the host. A start fails (false) when a device, a buffer or
// the notifications cannot be had, or when the setup lacks sound or bank.
bool SetRunning(bool on);
// SetRunning(false) without the stop's pause: for a program that is quitting,
// whose last half is not worth hearing.
bool StopWithoutPause();

// The worker's body: serves the half notifications until `running` clears or
// a device fails.
void StreamThread();

// On the UI thread, after the host's StreamFailed: stops the stream as
// SetRunning(false) does, unless it has been stopped (or started anew) since.
void StopFailedStream();
// Whether the last failure reported to StreamFailed was the loss of a sound
// server (which may come back) rather than of a device.
bool StreamFailureIsServerLoss();

// On the UI thread, after the host's StreamGap: starts the running stream
// afresh on the same devices, so that capture and playback halves are in step
// again after the stall; false (stopped, the host told why) when the restart
// fails. Nothing happens when the stream has stopped since.
bool ResynchroniseStream();

// Buffer geometry and the formats the engine asks for.
inline constexpr uint32_t kCaptureBufferBytes = 288000;
inline constexpr uint32_t kPlaybackBufferBytes = 576000;
inline constexpr uint32_t kCaptureHalfBytes = kCaptureBufferBytes / 2;
inline constexpr uint32_t kPlaybackHalfBytes = kPlaybackBufferBytes / 2;
inline constexpr uint32_t kPlaybackBufferFlags = 0x81C0;
SoundFormat CaptureFormat();
SoundFormat PlaybackFormat();

// Counters of the worker since the process began, for speed reports.
struct StreamStats {
  int64_t halvesProcessed = 0;
  int64_t halvesSkipped = 0;     // a Lock failed or did not give the half in one piece
  int64_t longestHalfNanos = 0;  // Lock to Unlock of the slowest half
  int64_t totalHalfNanos = 0;
};
StreamStats StreamStatistics();

extern std::atomic<bool> running;

}  // namespace quadrion
