#pragma once
// CONTRACT SKETCH (to be designed by the audio work): the sound-device layer
// with the operations the stream engine calls (capture/playback create, buffer
// create, caps, notifications, lock/unlock, start/stop, release) and device
// enumeration. Two implementations: ALSA and a simulated device.
namespace quadrion {

class SoundSystem;

// The ALSA implementation, process-wide.
SoundSystem& AlsaSoundSystem();

}  // namespace quadrion
