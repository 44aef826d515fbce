#pragma once
// CONTRACT SKETCH (to be implemented by the audio work; keep these names and
// signatures, additions are fine).
#include <atomic>
#include <cstdint>

#include "demod/block_processor.h"
#include "demod/demod_bank.h"

namespace quadrion {

class SoundSystem;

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
};

// Everything a start uses. Set before the first SetRunning(true).
struct StreamSetup {
  SoundSystem* sound = nullptr;
  DemodBank* bank = nullptr;
  BlockPorts ports;  // positions, result sink (the window), log sink
  StreamHost* host = nullptr;
};

void ConfigureStream(const StreamSetup& setup);

// Starts (true) or stops (false) the live chain; returns the resulting state.
bool SetRunning(bool on);

extern std::atomic<bool> running;

}  // namespace quadrion
