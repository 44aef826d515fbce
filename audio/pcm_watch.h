// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// When a started PCM counts as gone. A sound server that dies can leave its
// PCM waiting for ever without an error, or failing again after every
// recovery that reports success (each recovery of a sound server's plug-in
// may cost it memory): so a device that moves no frame for the stall limit,
// whatever came in between, is gone, and so is one whose recoveries keep
// bringing no frame. A server that stalls for a few seconds (a busy or
// suspended machine) and then goes on is ridden out: the stall is kept as a
// gap in the sound for the window to tell of.
#include <chrono>
#include <cstdint>
#include <string>

namespace quadrion {

// A started device that moves no frame for this long is taken as gone.
inline constexpr std::chrono::seconds kAlsaStallLimit{10};
// No frame for longer than this, then frames again: a gap in the sound (a
// half is 250 ms; a server's quantum is far less).
inline constexpr std::chrono::milliseconds kAlsaGapLimit{1000};
// Recoveries in a row, each followed by no frame before the next error.
inline constexpr int kMaxBarrenRecoveries = 3;

class PcmWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PcmWatch(Clock::time_point now = Clock::now()) : lastFrames_(now) {}

  // The gap that these frames end, in milliseconds; 0 when they end none.
  int64_t FramesMoved(Clock::time_point now = Clock::now()) {
    const auto quiet = now - lastFrames_;
    lastFrames_ = now;
    barrenRecoveries_ = 0;
    if (quiet <= kAlsaGapLimit) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count();
  }
  // Asked before each recovery: false once recoveries have stopped helping.
  bool MayRecover() { return ++barrenRecoveries_ <= kMaxBarrenRecoveries; }
  bool Stalled(Clock::time_point now = Clock::now()) const {
    return now - lastFrames_ > kAlsaStallLimit;
  }

 private:
  Clock::time_point lastFrames_;
  int barrenRecoveries_ = 0;
};

}  // namespace quadrion
