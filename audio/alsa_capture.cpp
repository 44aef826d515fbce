// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <mutex>
#include <vector>

#include "audio/alsa_buffer.h"
#include "audio/alsa_devices.h"

namespace quadrion {
namespace {

// The I/O thread reads what the PCM has into the ring at the cursor and
// signals the notifications the cursor passes. Bytes under a Lock are never
// touched by it: the new bytes for them are dropped.
class AlsaCaptureBuffer : public AlsaBuffer<CaptureRing> {
 public:
  AlsaCaptureBuffer(AlsaPcm pcm, uint32_t bytes, uint32_t frameBytes)
      : AlsaBuffer(std::move(pcm), bytes, frameBytes) {}
  ~AlsaCaptureBuffer() override { Stop(); }

  bool Start(uint32_t /*flags*/) override {
    if (ThreadRunning()) return true;
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0) return false;
    StartThread([this] { Run(); });
    return true;
  }
  bool Stop() override {
    if (StopThread()) snd_pcm_drop(pcm_);
    return true;
  }

 private:
  // Recovers from an xrun or a suspend and starts capturing again; false,
  // with the failure set, when the device is gone.
  bool Restart(long err, PcmWatch& watch) {
    std::string why;
    bool serverLost = false;
    if (!Recover(err, watch, why, serverLost)) {
      Fail(std::move(why), serverLost);
      return false;
    }
    if (const int started = snd_pcm_start(pcm_); started < 0) {
      Fail(PcmFailure(kWhat, name_, started));
      return false;
    }
    return true;
  }

  void Run() {
    const uint32_t maxFrames = std::max<uint32_t>(1, ring_.size() / frameBytes_ / 2);
    std::vector<uint8_t> chunk(static_cast<size_t>(maxFrames) * frameBytes_);
    PcmWatch watch;
    while (!Stopping()) {
      bool serverLost = false;
      if (std::string gone = Gone(watch, serverLost); !gone.empty()) {
        return Fail(std::move(gone), serverLost);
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
      NoteFramesMoved(watch);
      Deliver(chunk.data(), static_cast<uint32_t>(got) * frameBytes_);
    }
  }

  void Deliver(const uint8_t* src, uint32_t n) {
    std::lock_guard lock(mutex_);
    const uint32_t from = cursor_;
    const uint32_t to = from + n;  // n <= ring size, so to < 2 * size
    ring_.CopyIn(from, src, n);
    for (const PositionNotify& p : positions_) {
      // The second test catches positions passed after the wrap. With a 120-byte ring, the cursor
      // at 108 and 24 new bytes, the range is 108 to 132, and offset 6 counts as 126, so its event
      // is set.
      const bool passed = (p.offset >= from && p.offset < to) ||
                          (p.offset + ring_.size() >= from && p.offset + ring_.size() < to);
      // Signalled under the lock: the owner releases the buffer before it closes the events.
      if (passed && p.event != nullptr) p.event->Set();
    }
    // Moves on by the full count even if locked bytes were dropped, so ring positions keep step
    // with the stream. In the example above, 132 becomes 12.
    cursor_ = to % ring_.size();
  }

  // The device is gone: say why, and wake whoever waits on the notifications
  // so that it finds out.
  void Fail(std::string why, bool serverLost = false) {
    SetFailure(std::move(why), serverLost);
    std::lock_guard lock(mutex_);
    for (const PositionNotify& p : positions_) {
      if (p.event != nullptr) p.event->Set();
    }
  }

  uint32_t cursor_ = 0;  // touched by the I/O thread only, under mutex_
};

class AlsaCaptureDevice : public CaptureDevice {
 public:
  explicit AlsaCaptureDevice(AlsaPcm pcm) : held_(std::move(pcm)) {}
  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    AlsaPcm pcm;
    if (!held_.Take(SND_PCM_STREAM_CAPTURE, desc.format, desc.bufferBytes, 1, pcm)) return false;
    buffer = std::make_unique<AlsaCaptureBuffer>(std::move(pcm), desc.bufferBytes,
                                                 desc.format->blockAlign);
    return true;
  }

 private:
  HeldPcm held_;
};

}  // namespace

std::unique_ptr<CaptureDevice> OpenAlsaCaptureDevice(
    const std::string& name, std::shared_ptr<void> keep,
    std::shared_ptr<const PipeWireRouteWatch> route) {
  snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_CAPTURE);
  if (pcm == nullptr) return nullptr;
  return std::make_unique<AlsaCaptureDevice>(AlsaPcm{name, pcm, std::move(keep), std::move(route)});
}

}  // namespace quadrion
