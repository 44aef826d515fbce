// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_sound_system.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>

#include "audio/alsa_device_list.h"
#include "audio/alsa_devices.h"
#include "audio/alsa_pcm.h"
#include "audio/device_lock.h"
#include "audio/pipewire_rate.h"
#include "audio/pipewire_route.h"

namespace quadrion {
namespace {

bool Enumerate(bool playback, DeviceFoundCallback callback, void* context) {
  if (callback == nullptr) return false;
  std::vector<ListedPcm> listed = ListedPcms(AlsaPcmHints(), playback, RunningSoundServers());
  // The sound servers' PCMs and the user's own can be anything: offer those
  // that carry the stream, with ALSA's format conversion where that is all
  // they lack. "default" stays first whatever it is; the cards' own entries
  // (plughw: and the like) convert what the device lacks themselves.
  const auto stream = playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
  const unsigned channels = playback ? 4 : 2;
  std::vector<ListedPcm> offered;
  for (ListedPcm& pcm : listed) {
    if (pcm.name != "default" && !IsCardPcm(pcm.name)) {
      pcm.name = StreamablePcmName(pcm.name, stream, channels);
      if (pcm.name.empty()) continue;
    }
    offered.push_back(std::move(pcm));
  }
  listed = std::move(offered);
  // The primary entry first, without an id; "default" then comes as a device of its own.
  if (!callback(nullptr, listed.front().description.c_str(), "default", context)) return true;
  for (const ListedPcm& pcm : listed) {
    const DeviceGuid g = AlsaDeviceGuid(pcm.name);
    if (!callback(&g, pcm.description.c_str(), pcm.name.c_str(), context)) break;
  }
  return true;
}

class AlsaSystem : public SoundSystem {
 public:
  bool CaptureCreate(const DeviceGuid* guid, std::unique_ptr<CaptureDevice>& device) override {
    SetLastPcmFailure({});
    std::string name;
    if (!AlsaPcmName(guid, name)) return Unknown("capture");
    startWarning_.clear();
    // One watch for both directions of the start; a capture that is no
    // server's leaves the playback to start its own.
    std::shared_ptr<void> held = Hold("capture", name);
    if (held == nullptr) return false;
    route_ = RouteWatchFor(name, nullptr);
    device = OpenAlsaCaptureDevice(name, std::move(held), route_);
    if (device == nullptr) {
      route_.reset();
      return false;
    }
    CheckGraphRate(name);
    return true;
  }
  bool PlaybackCreate(const DeviceGuid* guid, std::unique_ptr<PlaybackDevice>& device) override {
    SetLastPcmFailure({});
    std::string name;
    if (!AlsaPcmName(guid, name)) return Unknown("playback");
    std::shared_ptr<void> held = Hold("playback", name);
    if (held == nullptr) return false;
    device = OpenAlsaPlaybackDevice(name, std::move(held), RouteWatchFor(name, route_));
    route_.reset();  // held by the devices from here on
    if (device != nullptr && startWarning_.empty()) CheckGraphRate(name);
    return device != nullptr;
  }
  std::string StartWarning() const override { return startWarning_; }
  std::string LastFailure() const override { return LastPcmFailure(); }
  bool EnumeratePlayback(DeviceFoundCallback callback, void* context) override {
    return Enumerate(true, callback, context);
  }
  bool EnumerateCapture(DeviceFoundCallback callback, void* context) override {
    return Enumerate(false, callback, context);
  }
  void AskServerForStreamRate(bool on) override { askRate_ = on; }

 private:
  // Asked for before the PCM is opened, so that the server's stream is made
  // at the graph's new rate. A pipewire PCM asks with its own node, which
  // takes the request with it when it goes; a pulse PCM can only ask through
  // the graph's settings, given back when the device is released.
  // The stream's node is named for the mixer ("Quadrion capture") as well.
  std::shared_ptr<void> GraphRateFor(const std::string& name, const char* direction) {
    const std::string server = AlsaPcmServerType(name);
    RequestStreamRate(
        askRate_ && server == "pipewire" ? kAlsaRate : 0,
        std::string_view(direction) == "capture" ? kCaptureStreamName : kPlaybackStreamName);
    if (!askRate_ || server != "pulse") return nullptr;
    return HoldPipeWireRate(kAlsaRate);
  }

  // What a device holds while it is open: this window's lock on it (null,
  // with the failure said, when another window has it) and the graph rate.
  std::shared_ptr<void> Hold(const char* direction, const std::string& name) {
    struct Held {
      std::unique_ptr<DeviceLock> lock;
      std::shared_ptr<void> rate;
    };
    auto held = std::make_shared<Held>();
    pid_t holder = 0;
    held->lock = DeviceLock::Take(std::string(direction) + ":" + name, holder);
    if (held->lock == nullptr) {
      std::string what = direction;
      what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
      SetLastPcmFailure(what + " device \"" + name + "\" is in use by another Quadrion window" +
                        (holder > 0 ? " (process " + std::to_string(holder) + ")" : "") +
                        ": stop the stream there, or choose another device here");
      return nullptr;
    }
    held->rate = GraphRateFor(name, direction);
    return held;
  }

  // A server's PCM gets a watch on where PipeWire routes it (`shared` when
  // there is one already); a card's PCM, none.
  static std::shared_ptr<const PipeWireRouteWatch> RouteWatchFor(
      const std::string& name, std::shared_ptr<const PipeWireRouteWatch> shared) {
    if (AlsaPcmServerType(name).empty()) return nullptr;
    return shared != nullptr ? shared : PipeWireRouteWatch::Start();
  }

  // A device behind a sound server whose graph runs at another rate gets the
  // stream resampled, and the carrier band is lost on the way.
  void CheckGraphRate(const std::string& name) {
    const std::string server = AlsaPcmServerType(name);
    if (server.empty() || (askRate_ && server == "pipewire")) return;
    const uint32_t rate = PipeWireGraphRate(kAlsaRate);
    if (rate == 0 || rate == kAlsaRate) return;
    startWarning_ = "PipeWire runs its graph at " + std::to_string(rate) + " Hz, so the " +
                    std::to_string(kAlsaRate) + " Hz stream of \"" + name +
                    "\" is resampled and loses its 30 kHz carrier: the four outputs will not be "
                    "separated";
    if (!askRate_)
      startWarning_ +=
          " (AskServerFor96k=0 in the settings file keeps Quadrion "
          "from asking it for 96000 Hz)";
  }

  static bool Unknown(const char* direction) {
    SetLastPcmFailure(std::string("The chosen ") + direction +
                      " device is not one this system knows (choose it again in the list)");
    return false;
  }

  std::atomic<bool> askRate_{true};
  std::string startWarning_;                         // the UI thread's, as the create calls
  std::shared_ptr<const PipeWireRouteWatch> route_;  // from capture create to playback create
};

}  // namespace

SoundSystem& AlsaSoundSystem() {
  static AlsaSystem system;
  return system;
}

}  // namespace quadrion
