// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "audio/alsa_buffer.h"
#include "audio/alsa_devices.h"

namespace quadrion {
namespace {

// The I/O thread writes the ring to the PCM one half at a time, a pass.
// The first pass goes out at once (the buffer as created), then each half as
// soon as it has been unlocked after a write, or, when no write comes, shortly
// before the device would run dry (it then plays what the ring holds, as a
// looping buffer does). A write that comes after its half went out is kept in
// the ring but hurries no later pass: the next write of that half does, so
// that one late half cannot put every other half a buffer behind for good.
// Bytes under a Lock play as silence.
class AlsaPlaybackBuffer : public AlsaBuffer<RingBuffer<PlaybackBuffer>> {
 public:
  AlsaPlaybackBuffer(AlsaPcm pcm, uint32_t bytes, uint32_t frameBytes)
      : AlsaBuffer(std::move(pcm), bytes, frameBytes),
        halfBytes_(ring_.size() / 2 / frameBytes_ * frameBytes_) {}
  ~AlsaPlaybackBuffer() override { Stop(); }

  bool Play(uint32_t, uint32_t, uint32_t /*flags*/) override {
    if (ThreadRunning()) return true;
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0) return false;
    {
      std::lock_guard lock(mutex_);
      ready_ = {false, false};
      late_ = {0, 0};
    }
    framesWritten_ = 0;
    StartThread([this] { Run(); });
    return true;
  }
  bool Unlock(const LockedRegion& region) override {
    bool ok = false;
    {
      std::lock_guard lock(mutex_);
      ok = ring_.Unlock(region, [this](uint32_t begin, uint32_t end) {
        for (size_t h = 0; h < 2; ++h) {
          const uint32_t hb = static_cast<uint32_t>(h) * halfBytes_;
          if (begin >= hb + halfBytes_ || end <= hb) continue;
          // A write that comes after its pass went out is not the next
          // pass's: it stays in the ring, to be played if nothing newer comes.
          if (late_[h] > 0) {
            --late_[h];
          } else {
            ready_[h] = true;
          }
        }
      });
    }
    wake_.notify_all();
    return ok;
  }
  bool Stop() override {
    if (StopThread()) snd_pcm_drop(pcm_);
    return true;
  }
  // The frames handed to the device, which takes them at its own rate.
  bool PlayedFrames(int64_t& frames) const override {
    frames = framesWritten_;
    return true;
  }

 private:
  // Waits until half h has been written, or until the device is about to run
  // dry. False when asked to stop.
  bool AwaitHalf(int h) {
    auto deadline = std::chrono::steady_clock::now();
    snd_pcm_sframes_t queued = 0;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &queued) == 0 &&
        queued > 0) {
      const double left = static_cast<double>(queued) / kAlsaRate;
      const double margin = std::min(0.05, left / 4);
      deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(left - margin));
    }
    const auto i = static_cast<size_t>(h);
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, deadline, [&] { return stop_ || ready_[i]; });
    if (!ready_[i] && !stop_) ++late_[i];  // the pass goes out without its write
    ready_[i] = false;
    return !stop_;
  }

  // Writes the frames; false when asked to stop or when the device is gone
  // (then with the failure set).
  bool WriteAll(const uint8_t* src, uint32_t frames) {
    std::string why;
    auto recover = [&](long err) {
      bool serverLost = false;
      return Recover(err, watch_, why, serverLost) || Fail(std::move(why), serverLost);
    };
    while (frames > 0) {
      if (Stopping()) return false;
      bool serverLost = false;
      if (std::string gone = Gone(watch_, serverLost); !gone.empty()) {
        return Fail(std::move(gone), serverLost);
      }
      const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (!recover(avail)) return false;
        continue;
      }
      if (avail == 0) {
        const int w = snd_pcm_wait(pcm_, kAlsaWaitMs);
        if (w < 0 && !recover(w)) return false;
        continue;
      }
      const auto n = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(avail), frames);
      const snd_pcm_sframes_t put = snd_pcm_writei(pcm_, src, n);
      if (put == -EAGAIN) continue;
      if (put < 0) {
        if (!recover(put)) return false;
        continue;
      }
      NoteFramesMoved(watch_);
      framesWritten_ += put;
      src += static_cast<size_t>(put) * frameBytes_;
      frames -= static_cast<uint32_t>(put);
    }
    return true;
  }

  bool Fail(std::string why, bool serverLost = false) {
    SetFailure(std::move(why), serverLost);
    return false;
  }

  // A PCM that takes frames faster than it could play them (ALSA's "null")
  // would have the passes, and what is paced by them, race: no pass goes out
  // before real time allows, with room for the lead a device's buffer gives
  // and for a device clock a little faster than the system's. False when
  // asked to stop.
  bool AwaitRealTime(std::chrono::steady_clock::time_point start) {
    constexpr double kLeadSeconds = 1.0;  // twice the buffer the PCM is given
    constexpr double kFasterBy = 1.002;   // 2000 ppm, well beyond a device clock's error
    const double due = (static_cast<double>(framesWritten_) / kAlsaRate - kLeadSeconds) / kFasterBy;
    if (due <= 0) return !Stopping();
    const auto when = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(due));
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, when, [&] { return stop_; });
    return !stop_;
  }

  void Run() {
    watch_ = PcmWatch();
    std::vector<uint8_t> half(halfBytes_);
    const uint32_t halfFrames = halfBytes_ / frameBytes_;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t n = 0;; ++n) {
      const int h = static_cast<int>(n % 2);
      if (!AwaitRealTime(start)) break;
      if (n >= 2 && !AwaitHalf(h)) break;  // the first pass plays the ring as created
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        ring_.CopyOut(static_cast<uint32_t>(h) * halfBytes_, half.data(), halfBytes_);
      }
      if (!WriteAll(half.data(), halfFrames)) break;
      // A prepared but idle PCM (after an underrun, or a buffer that never
      // reached its start threshold) is started by hand.
      if (n >= 1 && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    }
  }

  const uint32_t halfBytes_;
  std::array<bool, 2> ready_{};    // guarded by mutex_
  std::array<int32_t, 2> late_{};  // writes still owed to passes that went out without them
  PcmWatch watch_;                 // the I/O thread's only
  std::atomic<int64_t> framesWritten_{0};
};

class AlsaPlaybackDevice : public PlaybackDevice {
 public:
  explicit AlsaPlaybackDevice(AlsaPcm pcm) : held_(std::move(pcm)) {}
  // No other program is kept from the device; any window and level will do.
  bool SetCooperativeLevel(uintptr_t, uint32_t) override { return true; }
  bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                         std::unique_ptr<PlaybackBuffer>& buffer) override {
    // Whole halves of frames.
    AlsaPcm pcm;
    if (!held_.Take(SND_PCM_STREAM_PLAYBACK, desc.format, desc.bufferBytes, 2, pcm)) return false;
    buffer = std::make_unique<AlsaPlaybackBuffer>(std::move(pcm), desc.bufferBytes,
                                                  desc.format->blockAlign);
    return true;
  }

 private:
  HeldPcm held_;
};

}  // namespace

std::unique_ptr<PlaybackDevice> OpenAlsaPlaybackDevice(
    const std::string& name, std::shared_ptr<void> keep,
    std::shared_ptr<const PipeWireRouteWatch> route) {
  snd_pcm_t* pcm = OpenPcm(name, SND_PCM_STREAM_PLAYBACK);
  if (pcm == nullptr) return nullptr;
  return std::make_unique<AlsaPlaybackDevice>(
      AlsaPcm{name, pcm, std::move(keep), std::move(route)});
}

}  // namespace quadrion
