// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sound-device layer the stream engine drives: capture and playback devices
// opened by a 16-byte id, looping ring buffers locked half by half, position
// notifications that signal our events, and device enumeration. Every call that
// can fail returns false on failure; a created object is handed out through a
// unique_ptr, and releasing it means destroying it.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/events.h"

namespace quadrion {

// A device's 16-byte id; all zero means "none chosen" (opens the default device).
struct DeviceGuid {
  std::array<uint8_t, 16> bytes{};
  bool IsNull() const;
  friend bool operator==(const DeviceGuid&, const DeviceGuid&) = default;
};

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
inline constexpr uint32_t kSpeakerQuad = 0x33;  // front L, front R, back L, back R

// A sample format: the fields of a wave format header, with the extensible part
// (valid bits, channel mask) used when formatTag is kFormatExtensible.
struct SoundFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;
  uint16_t validBitsPerSample = 0;
  uint32_t channelMask = 0;
  bool subFormatPcm = false;  // the extensible sub-format is integer PCM
};

struct CaptureBufferDesc {
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const SoundFormat* format = nullptr;
};

inline constexpr uint32_t kPlaybackFlagCtrlPan = 0x40;
inline constexpr uint32_t kPlaybackFlagCtrlVolume = 0x80;
inline constexpr uint32_t kPlaybackFlagCtrlPositionNotify = 0x100;
inline constexpr uint32_t kPlaybackFlagGlobalFocus = 0x8000;

struct PlaybackBufferDesc {
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;
  const SoundFormat* format = nullptr;
};

inline constexpr uint32_t kLooping = 1;  // Start / Play flag
inline constexpr uint32_t kCooperativePriority = 2;

// Signal `event` once the buffer's cursor has passed byte `offset`.
struct PositionNotify {
  uint32_t offset = 0;
  AutoResetEvent* event = nullptr;
};

// One locked region pair: the second region is used only when the span wraps
// past the end of the ring.
struct LockedRegion {
  uint8_t* ptr1 = nullptr;
  uint32_t bytes1 = 0;
  uint8_t* ptr2 = nullptr;
  uint32_t bytes2 = 0;
};

// Position notifications of a capture buffer. Destroying it is its release; the
// positions stay with the buffer.
class SoundNotify {
 public:
  virtual ~SoundNotify() = default;
  // The events must outlive the buffer (or the buffer must be released first).
  virtual bool SetNotificationPositions(std::span<const PositionNotify> positions) = 0;
};

// What a looping capture buffer and a looping playback buffer offer alike.
class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;
  // On success the buffer's size in bytes.
  virtual bool GetCaps(uint32_t& bufferBytes) = 0;
  virtual bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region, uint32_t flags) = 0;
  virtual bool Unlock(const LockedRegion& region) = 0;
  virtual bool Stop() = 0;
  // Why the started buffer's device stopped for good (a server gone, a device
  // unplugged, an error that recovery did not cure); empty while it works. A
  // capture buffer that fails signals its notification events once, so that
  // a waiting worker finds out.
  virtual std::string Failure() const = 0;
  // Whether that failure is the loss of a sound server (which may come back)
  // rather than of the device itself.
  virtual bool ServerLost() const { return false; }
  // Milliseconds of sound the device failed to move since the last call
  // (a sound server that stalled and went on); 0 when none.
  virtual int64_t TakeGapMillis() { return 0; }
};

class CaptureBuffer : public SoundBuffer {
 public:
  // Null when the buffer offers no notifications.
  virtual std::unique_ptr<SoundNotify> QueryNotify() = 0;
  virtual bool Start(uint32_t flags) = 0;
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // Fails when the device refuses the format.
  virtual bool CreateCaptureBuffer(const CaptureBufferDesc& desc,
                                   std::unique_ptr<CaptureBuffer>& buffer) = 0;
};

class PlaybackBuffer : public SoundBuffer {
 public:
  virtual bool Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  // Frames the device has taken from the ring since Play: the device's clock,
  // for a capture that has none of its own to keep pace with. False when the
  // device cannot tell.
  virtual bool PlayedFrames(int64_t& /*frames*/) const { return false; }
};

class PlaybackDevice {
 public:
  virtual ~PlaybackDevice() = default;
  virtual bool SetCooperativeLevel(uintptr_t window, uint32_t level) = 0;
  // Fails when the device refuses the format.
  virtual bool CreateSoundBuffer(const PlaybackBufferDesc& desc,
                                 std::unique_ptr<PlaybackBuffer>& buffer) = 0;
};

// Called once per device; a null id marks the primary (default) entry. `module`
// is the name the system knows the device by (an ALSA PCM name), which stays
// the same when other devices come and go. Returning false ends the enumeration.
using DeviceFoundCallback = bool (*)(const DeviceGuid* guid, const char* description,
                                     const char* module, void* context);

class SoundSystem {
 public:
  virtual ~SoundSystem() = default;
  // A null or all-zero id opens the default device.
  virtual bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) = 0;
  virtual bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) = 0;
  virtual bool EnumeratePlayback(DeviceFoundCallback callback, void* context) = 0;
  virtual bool EnumerateCapture(DeviceFoundCallback callback, void* context) = 0;
  // Whether to ask a sound server that the device goes through to run at the
  // stream's rate while the device is held (on by default); systems without
  // such a server ignore it.
  virtual void AskServerForStreamRate(bool /*on*/) {}
  // Why the last create call, or the last buffer creation on a device it
  // made, failed: a sentence naming the device, for the user; empty when the
  // system cannot tell.
  virtual std::string LastFailure() const { return {}; }
  // After a start: what the user must know about the devices opened (a sound
  // server that will resample the stream); empty when all is well.
  virtual std::string StartWarning() const { return {}; }
};

}  // namespace quadrion
