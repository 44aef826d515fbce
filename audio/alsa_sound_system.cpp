#include <alsa/asoundlib.h>

#include "audio/sound_system.h"

namespace quadrion {
namespace {

class AlsaSystem : public SoundSystem {
 public:
  bool CaptureCreate(const DeviceGuid*, std::unique_ptr<CaptureDevice>&) override { return false; }
  bool PlaybackCreate(const DeviceGuid*, std::unique_ptr<PlaybackDevice>&) override {
    return false;
  }
  bool EnumeratePlayback(DeviceFoundCallback, void*) override { return false; }
  bool EnumerateCapture(DeviceFoundCallback, void*) override { return false; }
};

}  // namespace

SoundSystem& AlsaSoundSystem() {
  static AlsaSystem system;
  return system;
}

}  // namespace quadrion
