// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/stream_engine.h"

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>
#include <thread>

#include "audio/device_catalogue.h"

namespace quadrion {

std::atomic<bool> running{false};

namespace {

// The engine's state: written by the UI thread only before the worker exists
// or after it has been joined.
StreamSetup setup;
std::unique_ptr<CaptureDevice> recDevice;
std::unique_ptr<CaptureBuffer> recBuffer;
uint32_t recBufferBytes = 0;
std::array<std::unique_ptr<AutoResetEvent>, 2> halfEvents;
std::unique_ptr<PlaybackDevice> playDevice;
std::unique_ptr<PlaybackBuffer> playBuffer;
uint32_t playBufferBytes = 0;
std::thread worker;
std::atomic<bool> deviceFailed{false};  // set by the worker, cleared at each start
std::atomic<bool> serverLost{false};    // the worker's last failure was a server's loss
std::atomic<bool> gapNoted{false};      // set by the worker, cleared at each start

std::atomic<int64_t> halvesProcessed{0};
std::atomic<int64_t> halvesSkipped{0};
std::atomic<int64_t> longestHalfNanos{0};
std::atomic<int64_t> totalHalfNanos{0};

bool ShowRunning(bool result) {
  running = result;
  if (setup.host != nullptr) setup.host->ShowRunning(result);
  return result;
}

// Releases whatever a run or a failed start holds, in the order that keeps the
// worker off released objects: capture side and events after the worker has
// left, playback last.
void StopSequence() {
  running = false;
  if (recDevice || recBuffer) {
    if (recBuffer) recBuffer->Stop();
    if (halfEvents[0]) {
      const auto woken = std::chrono::steady_clock::now();
      halfEvents[0]->Set();
      if (worker.joinable()) {
        worker.join();
        // Playback loops on over the last written half until the pause is over.
        std::this_thread::sleep_until(woken + setup.stopPause);
      }
    }
    recBuffer.reset();
    recDevice.reset();
    halfEvents[0].reset();
    halfEvents[1].reset();
  }
  // A worker can only exist with the capture side held; this is a safeguard.
  if (worker.joinable()) worker.join();
  if (playBuffer) playBuffer->Stop();
  playBuffer.reset();
  playDevice.reset();
}

// True when a Lock handed over the whole span as its first region.
bool WholeSpan(const LockedRegion& r, uint32_t bytes) {
  return r.ptr1 != nullptr && r.bytes1 >= bytes && r.ptr2 == nullptr;
}

void ProcessOneHalf(int k) {
  const auto t0 = std::chrono::steady_clock::now();
  LockedRegion cap;
  LockedRegion play;
  const bool capLocked = recBuffer->Lock(k * kCaptureHalfBytes, kCaptureHalfBytes, cap, 0);
  const bool playLocked = playBuffer->Lock(k * kPlaybackHalfBytes, kPlaybackHalfBytes, play, 0);
  const bool whole = capLocked && playLocked && WholeSpan(cap, kCaptureHalfBytes) &&
                     WholeSpan(play, kPlaybackHalfBytes);
  if (whole) {
    if (setup.tap != nullptr) setup.tap->BeforeHalf(*setup.bank, k, cap.ptr1);
    if (setup.decoder != nullptr) {
      ProcessHalfWith(*setup.decoder, *setup.bank, k, cap.ptr1, play.ptr1, setup.ports);
    } else {
      ProcessHalf(*setup.bank, k, cap.ptr1, play.ptr1, setup.ports);
    }
  } else {
    ++halvesSkipped;
  }
  if (capLocked) recBuffer->Unlock(cap);
  if (playLocked) playBuffer->Unlock(play);
  if (!whole) return;
  const int64_t took =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  ++halvesProcessed;
  totalHalfNanos += took;
  int64_t longest = longestHalfNanos.load();
  while (took > longest && !longestHalfNanos.compare_exchange_weak(longest, took)) {
  }
}

// Why the last start failed, for the user.
std::string startFailure;

bool StartFailed(const char* step) {
  startFailure = setup.sound->LastFailure();
  if (startFailure.empty()) startFailure = std::string("The stream could not start: ") + step;
  return false;
}

bool Start() {
  // Step 1: the formats.
  const SoundFormat recFormat = CaptureFormat();
  const SoundFormat playFormat = PlaybackFormat();

  if (!setup.sound->CaptureCreate(&recDevGuid, recDevice)) {
    return StartFailed("the capture device could not be opened");
  }
  const CaptureBufferDesc recDesc{0, kCaptureBufferBytes, &recFormat};
  if (!recDevice->CreateCaptureBuffer(recDesc, recBuffer)) {
    return StartFailed("the capture device refused the stream's format");
  }
  uint32_t reported = 0;
  if (recBuffer->GetCaps(reported)) recBufferBytes = reported;

  halfEvents[0] = std::make_unique<AutoResetEvent>();
  halfEvents[1] = std::make_unique<AutoResetEvent>();
  std::unique_ptr<SoundNotify> notify = recBuffer->QueryNotify();
  if (!notify) return StartFailed("the capture device gives no notifications");
  // Until a size report has succeeded, the size asked for.
  const uint32_t bytes = recBufferBytes != 0 ? recBufferBytes : kCaptureBufferBytes;
  const std::array<PositionNotify, 2> positions{
      {{bytes / 2 - 1, halfEvents[0].get()}, {bytes - 1, halfEvents[1].get()}}};
  notify->SetNotificationPositions(positions);
  notify.reset();

  if (!setup.sound->PlaybackCreate(&playDevGuid, playDevice)) {
    return StartFailed("the playback device could not be opened");
  }
  const uintptr_t window = setup.host != nullptr ? setup.host->WindowHandle() : 0;
  if (!playDevice->SetCooperativeLevel(window, kCooperativePriority)) {
    return StartFailed("the playback device could not be shared with the window");
  }
  const PlaybackBufferDesc playDesc{kPlaybackBufferFlags, kPlaybackBufferBytes, &playFormat};
  if (!playDevice->CreateSoundBuffer(playDesc, playBuffer)) {
    return StartFailed("the playback device refused the stream's format");
  }
  if (playBuffer->GetCaps(reported)) playBufferBytes = reported;

  deviceFailed = false;
  gapNoted = false;
  running = true;
  try {
    worker = std::thread(StreamThread);
  } catch (const std::system_error&) {
    // No thread to be had: a failed start like any other.
    startFailure = "The stream could not start: no thread could be made for it";
    return false;
  }
  setup.bank->channel(0).prevPhase = 0;
  setup.bank->channel(1).prevPhase = 0;
  playBuffer->Play(0, 0, kLooping);
  recBuffer->Start(kLooping);
  return true;
}

}  // namespace

namespace {

// The stream's rate in packed 24-bit samples, `frameBytes` a frame.
SoundFormat Packed24(uint16_t formatTag, uint16_t channels, uint16_t frameBytes) {
  SoundFormat f;
  f.formatTag = formatTag;
  f.channels = channels;
  f.samplesPerSec = kSampleRate;
  f.blockAlign = frameBytes;
  f.avgBytesPerSec = kSampleRate * frameBytes;
  f.bitsPerSample = 24;
  return f;
}

}  // namespace

SoundFormat CaptureFormat() {
  return Packed24(kFormatPcm, 2, kCaptureFrameBytes);
}

SoundFormat PlaybackFormat() {
  SoundFormat f = Packed24(kFormatExtensible, 4, kPlaybackFrameBytes);
  f.cbSize = 22;
  f.validBitsPerSample = 24;
  f.channelMask = kSpeakerQuad;
  f.subFormatPcm = true;
  return f;
}

void ConfigureStream(const StreamSetup& s) {
  // Only while stopped: the worker reads the setup.
  if (!worker.joinable()) setup = s;
}

void StreamThread() {
  while (running) {
    const int32_t k = WaitForEither(*halfEvents[0], *halfEvents[1]);
    // A device that has gone wakes the worker through its notifications (or
    // is found at the next half): there is nothing more to serve.
    std::string failure = recBuffer->Failure();
    bool lost = recBuffer->ServerLost();
    if (failure.empty()) {
      failure = playBuffer->Failure();
      lost = playBuffer->ServerLost();
    }
    if (!failure.empty()) {
      serverLost = lost;
      deviceFailed = true;
      if (setup.host != nullptr) setup.host->StreamFailed(failure);
      break;
    }
    // A stall that ended: the halves are out of step with the device. Said
    // once; the UI thread restarts the run, this worker with it.
    const int64_t gap = std::max(recBuffer->TakeGapMillis(), playBuffer->TakeGapMillis());
    if (gap > 0 && !gapNoted.exchange(true) && setup.host != nullptr) {
      setup.host->StreamGap(gap);
    }
    if (k == 0 || k == 1) ProcessOneHalf(k);
  }
  if (setup.host != nullptr) setup.host->SetCarrierLamp(false);
}

void StopFailedStream() {
  if (deviceFailed && running) SetRunning(false);
}

bool StreamFailureIsServerLoss() {
  return serverLost;
}

bool StopWithoutPause() {
  const std::chrono::milliseconds pause = setup.stopPause;
  setup.stopPause = std::chrono::milliseconds(0);
  const bool result = SetRunning(false);
  setup.stopPause = pause;
  return result;
}

bool ResynchroniseStream() {
  if (!gapNoted || !running) return running;
  const std::chrono::milliseconds pause = setup.stopPause;
  setup.stopPause = std::chrono::milliseconds(0);  // no last half worth hearing
  StopSequence();
  setup.stopPause = pause;
  running = false;
  return SetRunning(true);
}

bool SetRunning(bool on) {
  if (!on) {
    StopSequence();
    return ShowRunning(false);
  }
  if (running) return ShowRunning(true);  // already running: nothing to start
  // Releases what an earlier failed start left held.
  StopSequence();
  if (setup.sound == nullptr || setup.bank == nullptr) return ShowRunning(false);
  if (Start()) {
    ShowRunning(true);
    const std::string warning = setup.sound->StartWarning();
    if (!warning.empty() && setup.host != nullptr) setup.host->StartWarning(warning);
    return true;
  }
  // The button stays "Start"; the host says why once.
  ShowRunning(false);
  if (setup.host != nullptr) setup.host->StartFailed(startFailure);
  return false;
}

StreamStats StreamStatistics() {
  StreamStats s;
  s.halvesProcessed = halvesProcessed;
  s.halvesSkipped = halvesSkipped;
  s.longestHalfNanos = longestHalfNanos;
  s.totalHalfNanos = totalHalfNanos;
  return s;
}

}  // namespace quadrion
