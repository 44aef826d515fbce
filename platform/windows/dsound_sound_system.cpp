// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/dsound_sound_system.h"

#include <map>
#include <string>

#include "audio/stream_engine.h"
#include "platform/windows/dsound_capture.h"
#include "platform/windows/dsound_common.h"
#include "platform/windows/dsound_playback.h"
#include "platform/windows/endpoint_format.h"
#include "platform/windows/posix_calls.h"

namespace quadrion {
namespace {

// Descriptions by id, as the last enumeration of each direction gave them.
using Descriptions = std::map<std::array<uint8_t, 16>, std::string>;

struct Enumeration {
  DeviceFoundCallback callback;
  void* context;
  Descriptions* descriptions;
};

// The name a device is saved by is its id as text: Windows keeps a device's
// DirectSound id for as long as the device is installed, whatever else comes
// and goes (the module DirectSound reports can be the same for every device).
BOOL CALLBACK Found(GUID* guid, const wchar_t* description, const wchar_t*, void* context) {
  auto* e = static_cast<Enumeration*>(context);
  const std::string text = description != nullptr ? Utf8(description) : std::string();
  if (guid == nullptr) return e->callback(nullptr, text.c_str(), "", e->context) ? TRUE : FALSE;
  const DeviceGuid id = ToDeviceGuid(*guid);
  (*e->descriptions)[id.bytes] = text;
  const std::string name = GuidText(id);
  return e->callback(&id, text.c_str(), name.c_str(), e->context) ? TRUE : FALSE;
}

class DirectSoundSystemImpl : public SoundSystem {
 public:
  bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) override {
    SetLastDirectSoundFailure({});
    startWarning_.clear();
    const std::string name = Describe(guid, true);
    device = OpenDirectSoundCapture(guid, name);
    if (device != nullptr) CheckMix(guid, true, name);
    return device != nullptr;
  }
  bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) override {
    SetLastDirectSoundFailure({});
    const std::string name = Describe(guid, false);
    device = OpenDirectSoundPlayback(guid, name);
    if (device != nullptr && !DirectSoundWritesPrimary()) CheckMix(guid, false, name);
    return device != nullptr;
  }
  bool EnumeratePlayback(DeviceFoundCallback callback, void* context) override {
    if (callback == nullptr) return false;
    Enumeration e{callback, context, &playback_};
    return SUCCEEDED(DirectSoundEnumerateW(Found, &e));
  }
  bool EnumerateCapture(DeviceFoundCallback callback, void* context) override {
    if (callback == nullptr) return false;
    Enumeration e{callback, context, &capture_};
    return SUCCEEDED(DirectSoundCaptureEnumerateW(Found, &e));
  }
  std::string LastFailure() const override { return LastDirectSoundFailure(); }
  std::string StartWarning() const override { return startWarning_; }

 private:
  // The device's description for messages: as listed, else its id.
  std::string Describe(const DeviceGuid* guid, bool capture) {
    if (guid == nullptr || guid->IsNull()) {
      return capture ? "the default capture device" : "the default playback device";
    }
    Descriptions& known = capture ? capture_ : playback_;
    if (known.find(guid->bytes) == known.end()) {
      auto ignore = [](const DeviceGuid*, const char*, const char*, void*) { return true; };
      capture ? EnumerateCapture(ignore, nullptr) : EnumeratePlayback(ignore, nullptr);
    }
    const auto it = known.find(guid->bytes);
    return it != known.end() ? it->second : GuidText(*guid);
  }

  void CheckMix(const DeviceGuid* guid, bool capture, const std::string& name) {
    EndpointFormat mix;
    if (!SharedModeFormat(guid, capture, mix)) return;
    const std::string warning =
        MixWarning(capture, name, mix, kSampleRate,
                   capture ? CaptureFormat().channels : PlaybackFormat().channels);
    if (warning.empty()) return;
    startWarning_ += (startWarning_.empty() ? "" : "; ") + warning;
  }

  Descriptions playback_;
  Descriptions capture_;
  std::string startWarning_;  // the UI thread's, as the create calls
};

}  // namespace

SoundSystem& DirectSoundSystem() {
  static DirectSoundSystemImpl system;
  return system;
}

}  // namespace quadrion
