// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the live tests share: a host that keeps what the stream engine tells
// the user, and the engine set up on two ALSA PCMs.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/alsa_sound_system.h"
#include "audio/device_catalogue.h"
#include "audio/stream_engine.h"

namespace quadrion::testing {

// Keeps, thread-safe, the failures of a running stream and of a start, and
// the warnings at a start.
class TellingHost : public StreamHost {
 public:
  void ShowRunning(bool) override {}
  void SetCarrierLamp(bool) override {}
  uintptr_t WindowHandle() const override { return 0; }
  void StreamFailed(const std::string& why) override { Keep(failures_, why); }
  void StartFailed(const std::string& why) override { Keep(startFailures_, why); }
  void StartWarning(const std::string& what) override { Keep(startWarnings_, what); }
  std::vector<std::string> Failures() { return Copy(failures_); }
  std::vector<std::string> StartFailures() { return Copy(startFailures_); }
  std::string LastStartWarning() {
    const std::vector<std::string> w = Copy(startWarnings_);
    return w.empty() ? std::string() : w.back();
  }

 protected:
  std::mutex mutex_;

 private:
  void Keep(std::vector<std::string>& list, const std::string& text) {
    std::lock_guard lock(mutex_);
    list.push_back(text);
  }
  std::vector<std::string> Copy(const std::vector<std::string>& list) {
    std::lock_guard lock(mutex_);
    return list;
  }
  std::vector<std::string> failures_;
  std::vector<std::string> startFailures_;
  std::vector<std::string> startWarnings_;
};

// The engine on ALSA's `capture` and `playback` PCMs, stopping without the
// stop pause; `host` and `results` may be null.
inline void ConfigureAlsaStream(
    DemodBank& bank, StreamHost* host, BlockResultSink* results, const std::string& capture,
    const std::string& playback,
    std::chrono::milliseconds stopPause = std::chrono::milliseconds(0)) {
  StreamSetup setup;
  setup.sound = &AlsaSoundSystem();
  setup.bank = &bank;
  setup.host = host;
  setup.ports.results = results;
  setup.stopPause = stopPause;
  ConfigureStream(setup);
  recDevGuid = AlsaDeviceGuid(capture);
  playDevGuid = AlsaDeviceGuid(playback);
}

// Waits (up to 10 s) until the worker has processed `halves` more halves than
// `before`; whether it did.
inline bool WaitForHalves(const StreamStats& before, int64_t halves) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (StreamStatistics().halvesProcessed < before.halvesProcessed + halves) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace quadrion::testing
