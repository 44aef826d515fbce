// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the buffers that keep their ring in memory share (an ALSA PCM's, a
// transfer's): the ring the stream engine locks, guarded by one mutex, and the
// I/O thread that fills or drains it, whose stop flag that mutex guards too. A
// capture ring adds the positions its I/O thread signals.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "audio/locked_ring.h"
#include "audio/sound_system.h"

namespace quadrion {

// `Interface`: CaptureBuffer or PlaybackBuffer. The derived buffer's
// destructor stops the I/O thread before its own members go.
template <class Interface>
class RingBuffer : public Interface {
 public:
  bool GetCaps(uint32_t& bufferBytes) override {
    bufferBytes = ring_.size();
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t) override {
    std::lock_guard lock(mutex_);
    return ring_.Lock(offset, bytes, region);
  }
  bool Unlock(const LockedRegion& region) override {
    std::lock_guard lock(mutex_);
    return ring_.Unlock(region);
  }

 protected:
  explicit RingBuffer(uint32_t bytes) : ring_(bytes) {}

  bool ThreadRunning() const { return thread_.joinable(); }
  template <class F>
  void StartThread(F run) {
    {
      std::lock_guard lock(mutex_);
      stop_ = false;
    }
    thread_ = std::thread(std::move(run));
  }
  // Asks the I/O thread to stop and waits for it; false when none ran.
  bool StopThread() {
    if (!thread_.joinable()) return false;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return true;
  }
  bool Stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the I/O thread's: a stop, or news for it
  LockedRing ring_;               // guarded by mutex_
  bool stop_ = false;             // guarded by mutex_

 private:
  std::thread thread_;
};

class CaptureRing : public RingBuffer<CaptureBuffer> {
 public:
  std::unique_ptr<SoundNotify> QueryNotify() override { return std::make_unique<Notify>(*this); }

 protected:
  using RingBuffer::RingBuffer;

  std::vector<PositionNotify> positions_;  // guarded by mutex_

 private:
  class Notify : public SoundNotify {
   public:
    explicit Notify(CaptureRing& ring) : ring_(ring) {}
    bool SetNotificationPositions(std::span<const PositionNotify> positions) override {
      std::lock_guard lock(ring_.mutex_);
      ring_.positions_.assign(positions.begin(), positions.end());
      return true;
    }

   private:
    CaptureRing& ring_;
  };
};

}  // namespace quadrion
