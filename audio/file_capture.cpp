// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/file_capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <vector>

#include "audio/ring_buffer.h"
#include "demod/stream_format.h"

namespace quadrion {

struct FileCaptureSystem::Shared {
  std::unique_ptr<CaptureFrameSource> source;  // the pacing thread's once a buffer has it
  EndCallback ended;
  int64_t frames = -1;
  std::string name;
  std::atomic<int64_t> position{0};
  std::atomic<bool> paused{false};
  std::atomic<int64_t> seekTo{-1};  // the next half's first frame, -1: none asked
  bool seekable = false;

  std::mutex mutex;  // guards what follows
  FrameClock clock;
  const PlaybackBuffer* playback = nullptr;  // the playback buffer alive, whose clock leads
  bool sourceTaken = false;
  std::string captureFailure;  // why the last capture call failed
};

namespace {

using Shared = FileCaptureSystem::Shared;

// How often the pacing thread looks at the clock: a small part of a half.
constexpr std::chrono::milliseconds kPacePoll{5};

bool IsCaptureFormat(const SoundFormat* f) {
  return f != nullptr && f->formatTag == kFormatPcm && f->channels == 2 &&
         f->samplesPerSec == static_cast<uint32_t>(kSampleRate) && f->bitsPerSample == 24 &&
         f->blockAlign == kCaptureFrameBytes;
}

FrameClock SteadyClock() {
  return [] {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() * kSampleRate /
           1000000;
  };
}

// The playback buffer's frames; where it has gone, the last count it gave.
FrameClock DeviceClock(std::shared_ptr<Shared> s) {
  return [s = std::move(s), last = int64_t{0}]() mutable {
    std::lock_guard lock(s->mutex);
    int64_t frames = 0;
    if (s->playback != nullptr && s->playback->PlayedFrames(frames)) last = frames;
    return last;
  };
}

// A looping capture ring filled half by half from the transfer on a thread of
// its own, which signals the notifications of each half it has filled.
class FileCaptureBuffer : public CaptureRing {
 public:
  FileCaptureBuffer(std::shared_ptr<Shared> s, uint32_t bytes)
      : CaptureRing(bytes), s_(std::move(s)), halfBytes_(bytes / 2), half_(halfBytes_) {}
  ~FileCaptureBuffer() override { Stop(); }

  bool Start(uint32_t /*flags*/) override {
    if (ThreadRunning()) return true;
    if (started_) return false;  // the transfer is read once
    FrameClock clock;
    {
      std::lock_guard lock(s_->mutex);
      int64_t probe = 0;
      if (s_->clock) {
        clock = s_->clock;
      } else if (s_->playback != nullptr && s_->playback->PlayedFrames(probe)) {
        clock = DeviceClock(s_);
      }
    }
    if (!clock) clock = SteadyClock();
    started_ = true;
    // The capture starts now, not when its thread gets going.
    const int64_t origin = clock();
    StartThread([this, clock = std::move(clock), origin] { Run(clock, origin); });
    return true;
  }
  bool Stop() override {
    StopThread();
    return true;
  }
  // A transfer that cannot be read on is reported through the end callback,
  // which says so in the transfer's own terms: the buffer itself never fails.
  std::string Failure() const override { return {}; }

 private:
  void Run(const FrameClock& clock, int64_t origin) {
    int64_t delivered = 0;
    for (;;) {
      if (PlaybackFailed()) {
        // The worker waits for a half that no clock will bring: its
        // notifications wake it, and it finds the playback's failure.
        for (const PositionNotify& p : Positions()) p.event->Set();
        return;
      }
      const int64_t due = (clock() - origin) / (halfBytes_ / kCaptureFrameBytes);
      for (; delivered < due; ++delivered) {
        if (Stopping() || !Deliver(delivered)) return;
      }
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kPacePoll, [this] { return stop_; })) return;
    }
  }

  bool PlaybackFailed() {
    std::lock_guard lock(s_->mutex);
    return s_->playback != nullptr && !s_->playback->Failure().empty();
  }

  std::vector<PositionNotify> Positions() {
    std::lock_guard lock(mutex_);
    return positions_;
  }

  // Reads the next half (silence after the transfer's end) into ring half
  // k % 2; false once the transfer has ended, been played out or failed.
  bool Deliver(int64_t k) {
    const int32_t frames = static_cast<int32_t>(halfBytes_ / kCaptureFrameBytes);
    int32_t got = 0;
    try {
      // A seek asked for: from there on, as if the transfer had not ended.
      if (const int64_t to = s_->seekTo.exchange(-1); to >= 0 && s_->source->Seek(to)) {
        s_->position = to;
        sourceEnded_ = false;
        silentHalves_ = 0;
      }
      // Paused: silence, which does not count toward the end.
      while (!s_->paused && !sourceEnded_ && got < frames) {
        const int32_t n =
            s_->source->Read(half_.data() + size_t(got) * kCaptureFrameBytes, frames - got);
        if (n <= 0) sourceEnded_ = true;
        got += std::max(n, 0);
      }
    } catch (const std::exception& e) {
      s_->ended(e.what());
      return false;
    }
    std::memset(half_.data() + size_t(got) * kCaptureFrameBytes, 0,
                halfBytes_ - size_t(got) * kCaptureFrameBytes);
    s_->position += got;
    if (got == 0 && !s_->paused) ++silentHalves_;

    const uint32_t begin = static_cast<uint32_t>(k % 2) * halfBytes_;
    std::vector<AutoResetEvent*> passed;
    {
      std::lock_guard lock(mutex_);
      ring_.CopyIn(begin, half_.data(), halfBytes_);
      for (const PositionNotify& p : positions_) {
        if (p.offset >= begin && p.offset < begin + halfBytes_) passed.push_back(p.event);
      }
    }
    for (AutoResetEvent* event : passed) event->Set();
    if (silentHalves_ < FileCaptureSystem::kTrailingHalves) return true;
    s_->ended({});
    return false;
  }

  std::shared_ptr<Shared> s_;
  const uint32_t halfBytes_;
  // The pacing thread's own.
  std::vector<uint8_t> half_;
  bool sourceEnded_ = false;
  int32_t silentHalves_ = 0;
  bool started_ = false;  // UI thread's
};

class FileCaptureDevice : public CaptureDevice {
 public:
  explicit FileCaptureDevice(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                           std::unique_ptr<CaptureBuffer>& buffer) override {
    std::lock_guard lock(s_->mutex);
    constexpr uint32_t kTwoFrames = 2 * kCaptureFrameBytes;
    if (!IsCaptureFormat(desc.format) || desc.bufferBytes == 0 ||
        desc.bufferBytes % kTwoFrames != 0) {
      s_->captureFailure =
          "The transfer cannot be played: the stream asked for a format "
          "other than 96 kHz 24-bit stereo";
      return false;
    }
    if (s_->sourceTaken || s_->source == nullptr) {
      s_->captureFailure = "The transfer \"" + s_->name + "\" has been played: open it again";
      return false;
    }
    s_->sourceTaken = true;
    buffer = std::make_unique<FileCaptureBuffer>(s_, desc.bufferBytes);
    return true;
  }

 private:
  std::shared_ptr<Shared> s_;
};

// Playback as the sound system underneath gives it, with its clock shown to
// the capture while the buffer lives.
class PacedPlaybackBuffer : public PlaybackBuffer {
 public:
  PacedPlaybackBuffer(std::shared_ptr<Shared> s, std::unique_ptr<PlaybackBuffer> inner)
      : s_(std::move(s)), inner_(std::move(inner)) {
    std::lock_guard lock(s_->mutex);
    s_->playback = inner_.get();
  }
  ~PacedPlaybackBuffer() override {
    std::lock_guard lock(s_->mutex);
    if (s_->playback == inner_.get()) s_->playback = nullptr;
  }
  bool GetCaps(uint32_t& bufferBytes) override { return inner_->GetCaps(bufferBytes); }
  bool Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
    return inner_->Play(reserved, priority, flags);
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t flags) override {
    return inner_->Lock(offset, bytes, region, flags);
  }
  bool Unlock(const LockedRegion& region) override { return inner_->Unlock(region); }
  bool Stop() override { return inner_->Stop(); }
  std::string Failure() const override { return inner_->Failure(); }
  bool PlayedFrames(int64_t& frames) const override { return inner_->PlayedFrames(frames); }

 private:
  std::shared_ptr<Shared> s_;
  std::unique_ptr<PlaybackBuffer> inner_;
};

class PacedPlaybackDevice : public PlaybackDevice {
 public:
  PacedPlaybackDevice(std::shared_ptr<Shared> s, std::unique_ptr<PlaybackDevice> inner)
      : s_(std::move(s)), inner_(std::move(inner)) {}
  bool SetCooperativeLevel(uintptr_t window, uint32_t level) override {
    return inner_->SetCooperativeLevel(window, level);
  }
  bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                         std::unique_ptr<PlaybackBuffer>& buffer) override {
    std::unique_ptr<PlaybackBuffer> inner;
    if (!inner_->CreateSoundBuffer(desc, inner)) return false;
    buffer = std::make_unique<PacedPlaybackBuffer>(s_, std::move(inner));
    return true;
  }

 private:
  std::shared_ptr<Shared> s_;
  std::unique_ptr<PlaybackDevice> inner_;
};

}  // namespace

FileCaptureSystem::FileCaptureSystem(SoundSystem& playback,
                                     std::unique_ptr<CaptureFrameSource> source, EndCallback ended)
    : playback_(playback), shared_(std::make_shared<Shared>()) {
  shared_->frames = source ? source->Frames() : -1;
  shared_->name = source ? source->Name() : std::string();
  shared_->seekable = source && source->Seekable();
  shared_->source = std::move(source);
  shared_->ended = std::move(ended);
}

FileCaptureSystem::~FileCaptureSystem() = default;

void FileCaptureSystem::SetClock(FrameClock clock) {
  std::lock_guard lock(shared_->mutex);
  shared_->clock = std::move(clock);
}

void FileCaptureSystem::SetPaused(bool paused) {
  shared_->paused = paused;
}

bool FileCaptureSystem::Paused() const {
  return shared_->paused;
}

bool FileCaptureSystem::Seekable() const {
  return shared_->seekable;
}

bool FileCaptureSystem::Seek(int64_t frame) {
  if (!shared_->seekable) return false;
  const int64_t last = shared_->frames > 0 ? shared_->frames - 1 : 0;
  shared_->seekTo = std::clamp<int64_t>(frame, 0, shared_->frames >= 0 ? last : frame);
  return true;
}

int64_t FileCaptureSystem::Position() const {
  return shared_->position;
}
int64_t FileCaptureSystem::Frames() const {
  return shared_->frames;
}
std::string FileCaptureSystem::Name() const {
  return shared_->name;
}

bool FileCaptureSystem::CaptureCreate(const DeviceGuid*, std::unique_ptr<CaptureDevice>& device) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->captureFailure.clear();
  }
  device = std::make_unique<FileCaptureDevice>(shared_);
  return true;
}

bool FileCaptureSystem::PlaybackCreate(const DeviceGuid* guid,
                                       std::unique_ptr<PlaybackDevice>& device) {
  std::unique_ptr<PlaybackDevice> inner;
  if (!playback_.PlaybackCreate(guid, inner)) return false;
  device = std::make_unique<PacedPlaybackDevice>(shared_, std::move(inner));
  return true;
}

bool FileCaptureSystem::EnumeratePlayback(DeviceFoundCallback callback, void* context) {
  return playback_.EnumeratePlayback(callback, context);
}
bool FileCaptureSystem::EnumerateCapture(DeviceFoundCallback callback, void* context) {
  return playback_.EnumerateCapture(callback, context);
}
void FileCaptureSystem::AskServerForStreamRate(bool on) {
  playback_.AskServerForStreamRate(on);
}

std::string FileCaptureSystem::LastFailure() const {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->captureFailure.empty()) return shared_->captureFailure;
  }
  return playback_.LastFailure();
}

std::string FileCaptureSystem::StartWarning() const {
  // The warnings are of a capture that a sound server resamples and so loses
  // the carrier; a transfer has its carrier whatever the playback's rate.
  return {};
}

}  // namespace quadrion
