// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_capture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/alsa_pcm.h"
#include "audio/locked_ring.h"

namespace quadrion {
namespace {

class AlsaCaptureBuffer;

class AlsaNotify : public SoundNotify {
 public:
  explicit AlsaNotify(AlsaCaptureBuffer& buffer) : buffer_(buffer) {}
  bool SetNotificationPositions(std::span<const PositionNotify> positions) override;

 private:
  AlsaCaptureBuffer& buffer_;
};

// Bytes under a Lock are never touched by the I/O thread: the new bytes for
// them are dropped.
class AlsaCaptureBuffer : public CaptureBuffer {
 public:
  AlsaCaptureBuffer(std::string name, snd_pcm_t* pcm, uint32_t bytes, uint32_t frameBytes,
                    std::shared_ptr<void> keep, std::shared_ptr<const PipeWireRouteWatch> route)
      : name_(std::move(name)),
        pcm_(pcm),
        ring_(bytes),
        frameBytes_(frameBytes),
        keep_(std::move(keep)),
        route_(std::move(route)) {}
  ~AlsaCaptureBuffer() override {
    Stop();
    snd_pcm_close(pcm_);
  }

  bool GetCaps(uint32_t& bufferBytes) override {
    bufferBytes = ring_.size();
    return true;
  }
  std::unique_ptr<SoundNotify> QueryNotify() override {
    return std::make_unique<AlsaNotify>(*this);
  }
  void SetPositions(std::span<const PositionNotify> positions) {
    std::lock_guard lock(mutex_);
    positions_.assign(positions.begin(), positions.end());
  }
  bool Start(uint32_t /*flags*/) override {
    if (thread_.joinable()) return true;
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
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
  bool Stop() override {
    if (!thread_.joinable()) return true;
    stop_ = true;
    thread_.join();
    snd_pcm_drop(pcm_);
    return true;
  }
  std::string Failure() const override {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  bool ServerLost() const override { return serverLost_; }
  int64_t TakeGapMillis() override { return gapMillis_.exchange(0); }

 private:
  // Recovers from an xrun or a suspend and starts capturing again; false,
  // with the failure set, when the device is gone.
  bool Restart(long err, PcmWatch& watch) {
    std::string why;
    bool serverLost = false;
    if (!RecoverWatched(pcm_, static_cast<int>(err), watch, "Capture", name_, why, serverLost)) {
      Fail(std::move(why), serverLost);
      return false;
    }
    if (const int started = snd_pcm_start(pcm_); started < 0) {
      Fail(PcmFailure("Capture", name_, started));
      return false;
    }
    return true;
  }

  void Run() {
    const uint32_t maxFrames = std::max<uint32_t>(1, ring_.size() / frameBytes_ / 2);
    std::vector<uint8_t> chunk(static_cast<size_t>(maxFrames) * frameBytes_);
    PcmWatch watch;
    while (!stop_) {
      if (route_ != nullptr) {
        if (std::string moved = route_->Moved(true); !moved.empty()) {
          return Fail(PcmFailure("Capture", name_, moved));
        }
      }
      if (watch.Stalled()) {
        return Fail(
            PcmFailure("Capture", name_,
                       "it has delivered no sound for " + std::to_string(kAlsaStallLimit.count()) +
                           " seconds (its sound server or the device has gone)"),
            true);
      }
      const int w = snd_pcm_wait(pcm_, kAlsaWaitMs);
      if (w < 0) {
        if (!Restart(w, watch)) return;
        continue;
      }
      const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!Restart(avail, watch)) return;
        continue;
      }
      if (avail == 0) continue;
      const auto want =
          std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), maxFrames);
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, chunk.data(), want);
      if (got == -EAGAIN) continue;
      if (got < 0) {
        if (!Restart(got, watch)) return;
        continue;
      }
      if (const int64_t gap = watch.FramesMoved(); gap > 0) gapMillis_ += gap;
      Deliver(chunk.data(), static_cast<uint32_t>(got) * frameBytes_);
    }
  }

  void Deliver(const uint8_t* src, uint32_t n) {
    std::lock_guard lock(mutex_);
    const uint32_t from = cursor_;
    const uint32_t to = from + n;  // n <= ring size, so to < 2 * size
    ring_.CopyIn(from, src, n);
    for (const PositionNotify& p : positions_) {
      const bool passed = (p.offset >= from && p.offset < to) ||
                          (p.offset + ring_.size() >= from && p.offset + ring_.size() < to);
      // Signalled under the lock: the owner releases the buffer before it closes the events.
      if (passed && p.event != nullptr) p.event->Set();
    }
    cursor_ = to % ring_.size();
  }

  // The device is gone: say why, and wake whoever waits on the notifications
  // so that it finds out.
  void Fail(std::string why, bool serverLost = false) {
    std::lock_guard lock(mutex_);
    serverLost_ = serverLost;
    failure_ = std::move(why);
    for (const PositionNotify& p : positions_) {
      if (p.event != nullptr) p.event->Set();
    }
  }

  const std::string name_;
  snd_pcm_t* pcm_;
  mutable std::mutex mutex_;
  LockedRing ring_;  // guarded by mutex_
  std::vector<PositionNotify> positions_;
  std::string failure_;  // guarded by mutex_
  std::atomic<bool> serverLost_{false};
  std::atomic<int64_t> gapMillis_{0};
  uint32_t cursor_ = 0;  // touched by the I/O thread only, under mutex_
  const uint32_t frameBytes_;
  std::atomic<bool> stop_{false};
  std::shared_ptr<void> keep_;
  std::shared_ptr<const PipeWireRouteWatch> route_;
  std::thread thread_;
};

bool AlsaNotify::SetNotificationPositions(std::span<const PositionNotify> positions) {
  buffer_.SetPositions(positions);
  return true;
}

class AlsaCaptureDevice : public CaptureDevice {
 public:
  AlsaCaptureDevice(std::string name, snd_pcm_t* pcm, std::shared_ptr<void> keep,
                    std::shared_ptr<const PipeWireRouteWatch> route)
      : name_(std::move(name)), pcm_(pcm), keep_(std::move(keep)), route_(std::move(route)) {}
  ~AlsaCaptureDevice() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
  }
  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    if (desc.format == nullptr || !IsPacked24(*desc.format) || desc.bufferBytes == 0 ||
        desc.bufferBytes % desc.format->blockAlign != 0) {
      return false;
    }
    snd_pcm_t* pcm = TakeConfiguredPcm(pcm_, name_, SND_PCM_STREAM_CAPTURE, desc.format->channels);
    if (pcm == nullptr) return false;
    buffer = std::make_unique<AlsaCaptureBuffer>(name_, pcm, desc.bufferBytes,
                                                 desc.format->blockAlign, keep_, route_);
    return true;
  }

 private:
  std::string name_;
  snd_pcm_t* pcm_;  // opened by the create call, handed to the first buffer
  std::shared_ptr<void> keep_;
  std::shared_ptr<const PipeWireRouteWatch> route_;
};

}  // namespace

std::unique_ptr<CaptureDevice> OpenAlsaCaptureDevice(
    const std::string& name, std::shared_ptr<void> keep,
    std::shared_ptr<const PipeWireRouteWatch> route) {
  snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_CAPTURE);
  if (pcm == nullptr) return nullptr;
  return std::make_unique<AlsaCaptureDevice>(name, pcm, std::move(keep), std::move(route));
}

}  // namespace quadrion
