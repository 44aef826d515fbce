// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the ALSA capture and playback devices and buffers share: the opened
// PCM with what must live as long as it, held by a device until a buffer takes
// it, and a buffer's failure, gaps, recovery and the checks that tell its I/O
// thread that the device has gone.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "audio/alsa_pcm.h"
#include "audio/pcm_watch.h"
#include "audio/pipewire_route.h"
#include "audio/ring_buffer.h"

namespace quadrion {

// An opened PCM; `keep` (may be null) is held as long as it, and `route` (may
// be null) says when the sound server moved the stream.
struct AlsaPcm {
  std::string name;
  snd_pcm_t* pcm = nullptr;
  std::shared_ptr<void> keep;
  std::shared_ptr<const PipeWireRouteWatch> route;
};

// The PCM a device's open call opened, until a buffer takes it.
class HeldPcm {
 public:
  explicit HeldPcm(AlsaPcm pcm) : held_(std::move(pcm)) {}
  ~HeldPcm();
  HeldPcm(const HeldPcm&) = delete;
  HeldPcm& operator=(const HeldPcm&) = delete;

  // The PCM configured for a buffer of `bytes` in `format`, which must be the
  // stream's and `bytes` a non-zero multiple of `frames` frames; false when
  // the buffer is refused.
  bool Take(snd_pcm_stream_t stream, const SoundFormat* format, uint32_t bytes, uint32_t frames,
            AlsaPcm& taken);

 private:
  AlsaPcm held_;
};

// `Ring`: CaptureRing or RingBuffer<PlaybackBuffer>. The derived buffer's
// destructor stops the I/O thread; this one then closes the PCM.
template <class Ring>
class AlsaBuffer : public Ring {
 public:
  ~AlsaBuffer() override { snd_pcm_close(pcm_); }

  std::string Failure() const override {
    std::lock_guard lock(this->mutex_);
    return failure_;
  }
  bool ServerLost() const override { return serverLost_; }
  int64_t TakeGapMillis() override { return gapMillis_.exchange(0); }

 protected:
  static constexpr bool kCapture = std::is_base_of_v<CaptureBuffer, Ring>;
  static constexpr const char* kWhat = kCapture ? "Capture" : "Playback";

  AlsaBuffer(AlsaPcm pcm, uint32_t bytes, uint32_t frameBytes)
      : Ring(bytes),
        name_(std::move(pcm.name)),
        pcm_(pcm.pcm),
        frameBytes_(frameBytes),
        keep_(std::move(pcm.keep)),
        route_(std::move(pcm.route)) {}

  // Why the device counts as gone before the next transfer: the sound server
  // moved the stream, or no frame has moved for the stall limit (then
  // `serverLost`). Empty while it works.
  std::string Gone(const PcmWatch& watch, bool& serverLost) const {
    if (route_ != nullptr) {
      if (std::string moved = route_->Moved(kCapture); !moved.empty()) {
        return PcmFailure(kWhat, name_, moved);
      }
    }
    if (!watch.Stalled()) return {};
    serverLost = true;
    return PcmFailure(kWhat, name_,
                      std::string(kCapture ? "it has delivered" : "it has taken") +
                          " no sound for " + std::to_string(kAlsaStallLimit.count()) +
                          " seconds (its sound server or the device has gone)");
  }
  // RecoverWatched for this buffer's PCM.
  bool Recover(long err, PcmWatch& watch, std::string& why, bool& serverLost) {
    return RecoverWatched(pcm_, static_cast<int>(err), watch, kWhat, name_, why, serverLost);
  }
  void SetFailure(std::string why, bool serverLost) {
    std::lock_guard lock(this->mutex_);
    serverLost_ = serverLost;
    failure_ = std::move(why);
  }
  // The frames moved end a gap of the sound, which the window is told of.
  void NoteFramesMoved(PcmWatch& watch) {
    if (const int64_t gap = watch.FramesMoved(); gap > 0) gapMillis_ += gap;
  }

  const std::string name_;
  snd_pcm_t* const pcm_;
  const uint32_t frameBytes_;

 private:
  std::string failure_;  // guarded by mutex_
  std::atomic<bool> serverLost_{false};
  std::atomic<int64_t> gapMillis_{0};
  std::shared_ptr<void> keep_;
  std::shared_ptr<const PipeWireRouteWatch> route_;
};

}  // namespace quadrion
