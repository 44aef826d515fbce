// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/dsound_playback.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "audio/pcm_watch.h"
#include "platform/windows/dsound_common.h"

namespace quadrion {
namespace {

// Whether the device still plays is asked at every half (Failure) and by the
// transfer's pacing (PlayedFrames), each time it is needed: both come several
// times a ring, which is what following the cursor round the ring needs.
class DirectSoundPlaybackBuffer : public PlaybackBuffer {
 public:
  // Takes over the buffer's reference. PlayedFrames divides by frameBytes, so it must not be 0;
  // CreateSoundBuffer turns such a format away first.
  DirectSoundPlaybackBuffer(ComRef<IDirectSoundBuffer> buffer, std::string name,
                            uint32_t frameBytes)
      : buffer_(std::move(buffer)), name_(std::move(name)), frameBytes_(frameBytes) {}
  ~DirectSoundPlaybackBuffer() override { Stop(); }

  // The size is also kept as the ring size, by which Observe wraps the cursor.
  bool GetCaps(uint32_t& bufferBytes) override {
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(buffer_->GetCaps(&caps))) return false;
    bufferBytes = caps.dwBufferBytes;
    std::lock_guard lock(mutex_);
    ringBytes_ = caps.dwBufferBytes;
    return true;
  }
  bool Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
    std::lock_guard lock(mutex_);
    // For a caller that did not use GetCaps first. While the size is unknown Observe does nothing,
    // as it could not tell how far a wrapped cursor has moved.
    if (ringBytes_ == 0) {
      DSBCAPS caps{};
      caps.dwSize = sizeof caps;
      if (SUCCEEDED(buffer_->GetCaps(&caps))) ringBytes_ = caps.dwBufferBytes;
    }
    // Only the looping flag is translated; other bits of flags are not passed on.
    if (FAILED(buffer_->Play(reserved, priority, (flags & kLooping) != 0 ? DSBPLAY_LOOPING : 0)))
      return false;
    playing_ = true;
    // A new start gets a new watch, and with seen_ false the next look at the cursor sets the
    // count back to 0.
    watch_ = PcmWatch();
    seen_ = false;
    return true;
  }
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t flags) override {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0;
    DWORD b2 = 0;
    // A range that runs past the ring's end comes back in two pieces: in a ring of 4096 bytes,
    // 2048 bytes at offset 3072 give 1024 at the end and 1024 at the start. Otherwise the second
    // piece is null with 0 bytes. None of the fields under mutex_ are used, so it is not taken.
    if (FAILED(buffer_->Lock(offset, bytes, &p1, &b1, &p2, &b2, flags))) return false;
    region = {static_cast<uint8_t*>(p1), b1, static_cast<uint8_t*>(p2), b2};
    return true;
  }
  bool Unlock(const LockedRegion& r) override {
    return SUCCEEDED(buffer_->Unlock(r.ptr1, r.bytes1, r.ptr2, r.bytes2));
  }
  bool Stop() override {
    std::lock_guard lock(mutex_);
    // Cleared under the same lock as the stop itself, so that Observe on another thread cannot
    // take a buffer stopped on purpose for a device that has gone.
    playing_ = false;
    return SUCCEEDED(buffer_->Stop());
  }
  std::string Failure() const override {
    std::lock_guard lock(mutex_);
    Observe();
    return failure_;
  }
  bool PlayedFrames(int64_t& frames) const override {
    std::lock_guard lock(mutex_);
    Observe();
    // No cursor has been seen since Play, so there is no count to give and frames is left as it
    // was.
    if (!seen_) return false;
    frames = playedBytes_ / frameBytes_;
    return true;
  }

 private:
  // Follows the play cursor while playing; a device that has gone or stands
  // still becomes the failure. Under mutex_.
  void Observe() const {
    // Once a failure is set nothing more is asked of the device, so the first reason is the one
    // that stays.
    if (!playing_ || !failure_.empty() || ringBytes_ == 0) return;
    DWORD status = 0;
    DWORD cursor = 0;
    HRESULT hr = buffer_->GetStatus(&status);
    // Asked only when the status call worked, so hr keeps the first error. The write cursor is not
    // needed.
    if (SUCCEEDED(hr)) hr = buffer_->GetCurrentPosition(&cursor, nullptr);
    std::string why;
    if (FAILED(hr)) {
      why = DirectSoundErrorText(hr);
    } else if ((status & DSBSTATUS_BUFFERLOST) != 0) {
      // Tested before the playing bit, so that a lost buffer is reported as lost and not merely as
      // no longer playing.
      why = "its buffer was lost (unplugged, or taken by another program)";
    } else if ((status & DSBSTATUS_PLAYING) == 0) {
      why = "it no longer plays (unplugged, or taken by another program)";
    } else if (!seen_) {
      // The first look only fixes the starting point; what was played before it is not counted.
      seen_ = true;
      cursor_ = cursor;
      playedBytes_ = 0;
      watch_.FramesMoved();
    } else if (cursor != cursor_) {
      // Adding the ring size before subtracting keeps the unsigned difference right across the
      // wrap: in a ring of 48000 bytes, from 47000 to 1000 is (1000 + 48000 - 47000) % 48000 =
      // 2000. A whole lap between two looks would go uncounted, so they must come more often than
      // once a ring.
      playedBytes_ += (cursor + ringBytes_ - cursor_) % ringBytes_;
      cursor_ = cursor;
      watch_.FramesMoved();
    } else if (watch_.Stalled()) {
      // An unmoved cursor is no failure by itself, as two looks can come close together; the watch
      // decides when it has stood too long.
      why = "it has played no sound for " + std::to_string(kAlsaStallLimit.count()) + " s";
    }
    if (!why.empty()) failure_ = "Playback device \"" + name_ + "\" stopped: " + why;
  }

  ComRef<IDirectSoundBuffer> buffer_;
  const std::string name_;
  const uint32_t frameBytes_;
  // Mutable, like the fields Observe updates, because the const queries Failure and PlayedFrames
  // lock it and move the count on.
  mutable std::mutex mutex_;
  // Guarded by mutex_.
  uint32_t ringBytes_ = 0;
  bool playing_ = false;
  mutable bool seen_ = false;
  mutable DWORD cursor_ = 0;
  mutable int64_t playedBytes_ = 0;
  mutable PcmWatch watch_;
  mutable std::string failure_;
};

// Owns the DirectSound device and makes its buffers, secondary or primary as
// DirectSoundWritesPrimary says. When DirectSound refuses a call, the method returns false and
// leaves the sentence for the user in SetLastDirectSoundFailure.
class DirectSoundPlaybackDevice : public PlaybackDevice {
 public:
  DirectSoundPlaybackDevice(ComRef<IDirectSound8> device, std::string name)
      : device_(std::move(device)), name_(std::move(name)) {}

  bool SetCooperativeLevel(uintptr_t window, uint32_t level) override {
    // A program without a window of its own (a test, the console) shares the
    // desktop's: the buffer plays with the global focus anyway.
    HWND hwnd = window != 0 ? reinterpret_cast<HWND>(window) : GetDesktopWindow();
    // Writing the primary buffer needs the WRITEPRIMARY level, so in that mode it replaces the
    // level the caller asked for.
    const HRESULT hr =
        device_->SetCooperativeLevel(hwnd, DirectSoundWritesPrimary() ? DSSCL_WRITEPRIMARY : level);
    if (FAILED(hr)) {
      SetLastDirectSoundFailure(
          "Playback device \"" + name_ +
          "\" could not be shared with the window: " + DirectSoundErrorText(hr));
    }
    return SUCCEEDED(hr);
  }
  bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                         std::unique_ptr<PlaybackBuffer>& buffer) override {
    // blockAlign becomes the divisor that turns played bytes into frames.
    if (desc.format == nullptr || desc.format->blockAlign == 0) return false;
    WAVEFORMATEXTENSIBLE format = WaveFormat(*desc.format);
    if (DirectSoundWritesPrimary()) return CreatePrimary(desc, format, buffer);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = desc.flags;
    d.dwBufferBytes = desc.bufferBytes;
    d.lpwfxFormat = &format.Format;
    IDirectSoundBuffer* raw = nullptr;
    const HRESULT hr = device_->CreateSoundBuffer(&d, &raw, nullptr);
    if (FAILED(hr)) {
      SetLastDirectSoundFailure("Playback device \"" + name_ + "\" refused the stream (" +
                                FormatText(*desc.format) + "): " + DirectSoundErrorText(hr));
      return false;
    }
    buffer = std::make_unique<DirectSoundPlaybackBuffer>(ComRef<IDirectSoundBuffer>(raw), name_,
                                                         desc.format->blockAlign);
    return true;
  }

 private:
  // The device's own buffer at the stream's format: nothing mixes it, so the
  // device opens at that format. Its size is the system's, and the stream's
  // ring has to be that size.
  bool CreatePrimary(const PlaybackBufferDesc& desc, const WAVEFORMATEXTENSIBLE& format,
                     std::unique_ptr<PlaybackBuffer>& buffer) {
    const std::string refused =
        "Playback device \"" + name_ + "\" refused the stream (" + FormatText(*desc.format) + "): ";
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    // DirectSound takes neither a size nor a format in the description of a primary buffer, so
    // both stay zero here and the format is set by a call of its own.
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* raw = nullptr;
    HRESULT hr = device_->CreateSoundBuffer(&d, &raw, nullptr);
    if (FAILED(hr)) {
      SetLastDirectSoundFailure(refused + "no primary buffer: " + DirectSoundErrorText(hr));
      return false;
    }
    // Held from here on, so the early returns below release it.
    ComRef<IDirectSoundBuffer> primary(raw);
    hr = primary->SetFormat(&format.Format);
    if (FAILED(hr)) {
      SetLastDirectSoundFailure(refused + DirectSoundErrorText(hr));
      return false;
    }
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    hr = primary->GetCaps(&caps);
    // The caller lays out its ring by bufferBytes, so a primary buffer of 32768 bytes is refused
    // for a ring of 19200: offsets and wrap would not agree.
    if (FAILED(hr) || caps.dwBufferBytes != desc.bufferBytes) {
      SetLastDirectSoundFailure(refused + "its primary buffer is " +
                                std::to_string(caps.dwBufferBytes) + " bytes, not " +
                                std::to_string(desc.bufferBytes));
      return false;
    }
    buffer = std::make_unique<DirectSoundPlaybackBuffer>(std::move(primary), name_,
                                                         desc.format->blockAlign);
    return true;
  }

  ComRef<IDirectSound8> device_;
  const std::string name_;
};

}  // namespace

bool DirectSoundWritesPrimary() {
  const char* asked = std::getenv("QUADRION_DSOUND_WRITE_PRIMARY");
  // Only the first character counts: "1" and "10" turn it on; unset, empty or "0" leave it off.
  return asked != nullptr && asked[0] == '1';
}

std::unique_ptr<PlaybackDevice> OpenDirectSoundPlayback(const DeviceGuid* guid,
                                                        const std::string& name) {
  // A null pointer and an all-zero id both end as a null id in the create call, which opens the
  // default device.
  const GUID id = guid != nullptr ? ToGuid(*guid) : GUID{};
  IDirectSound8* raw = nullptr;
  const HRESULT hr =
      DirectSoundCreate8(guid != nullptr && !guid->IsNull() ? &id : nullptr, &raw, nullptr);
  if (FAILED(hr)) {
    SetLastDirectSoundFailure("Playback device \"" + name +
                              "\" could not be opened: " + OpenErrorText(hr));
    return nullptr;
  }
  return std::make_unique<DirectSoundPlaybackDevice>(ComRef<IDirectSound8>(raw), name);
}

}  // namespace quadrion
