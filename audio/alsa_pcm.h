#pragma once
// Opening and setting up ALSA PCMs for the stream's format, and what the I/O
// threads share: the rate, how often they look up, and when a device counts
// as gone.
#include <alsa/asoundlib.h>

#include <chrono>
#include <string>

#include "audio/sound_system.h"
#include "demod/stream_format.h"

namespace quadrion {

inline constexpr unsigned kAlsaRate = kSampleRate;
inline constexpr int kAlsaWaitMs = 50;  // how often the I/O threads look at their stop flag
// A started device that moves no frame for this long is taken as gone: a
// sound server that dies can leave its PCM waiting for ever without an error.
inline constexpr std::chrono::seconds kAlsaStallLimit{2};

// The packed 24-bit integer format at 96 kHz that the stream uses.
bool IsPacked24(const SoundFormat& f);

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream);

// The PCM a device's create call opened (or a fresh one), configured for a
// buffer: S24_3LE, 96 kHz, `channels`; a period of 24000 and a buffer of 48000
// frames where the device grants them, else the nearest it offers. Null when
// the device refuses the format. The device gives up `held`.
snd_pcm_t* TakeConfiguredPcm(snd_pcm_t*& held, const std::string& name, snd_pcm_stream_t stream,
                             unsigned channels);

// Recovers from an xrun or a suspend; false when the PCM is beyond help.
bool RecoverPcm(snd_pcm_t* pcm, int err);

// "Capture device "hw:1,0" stopped: No such device", for the user.
std::string PcmFailure(const char* what, const std::string& name, const std::string& reason);
std::string PcmFailure(const char* what, const std::string& name, int err);

}  // namespace quadrion
