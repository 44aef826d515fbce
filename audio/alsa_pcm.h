// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Opening and setting up ALSA PCMs for the stream's format, and what the I/O
// threads share: the rate, how often they look up, and when a device counts
// as gone.
#include <alsa/asoundlib.h>

#include <chrono>
#include <string>

#include "audio/pcm_watch.h"
#include "audio/sound_system.h"
#include "demod/stream_format.h"

namespace quadrion {

inline constexpr unsigned kAlsaRate = kSampleRate;
inline constexpr int kAlsaWaitMs = 50;  // how often the I/O threads look at their stop flag

// The packed 24-bit integer format at 96 kHz that the stream uses.
bool IsPacked24(const SoundFormat& f);

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream);

// The name under which a PCM carries the stream (96 kHz, 24-bit, `channels`):
// the PCM itself, or "plug:NAME" when only the sample format needs converting
// (a sound server's float PCM); empty when it cannot (another rate, too few
// channels, or it does not open).
std::string StreamablePcmName(const std::string& name, snd_pcm_stream_t stream, unsigned channels);

// The PCM a device's create call opened (or a fresh one), configured for a
// buffer: S24_3LE, 96 kHz, `channels`; a period of 24000 and a buffer of 48000
// frames where the device grants them, else the nearest it offers. Null when
// the device refuses the format. The device gives up `held`.
snd_pcm_t* TakeConfiguredPcm(snd_pcm_t*& held, const std::string& name, snd_pcm_stream_t stream,
                             unsigned channels);

// Why the last OpenPcm or TakeConfiguredPcm failed, naming the device, for
// the user. Devices are opened and set up on one thread (the UI thread).
std::string LastPcmFailure();
void SetLastPcmFailure(std::string why);

// Recovers from an xrun or a suspend; false when the PCM is beyond help.
bool RecoverPcm(snd_pcm_t* pcm, int err);

// Recovers from `err` unless `watch` says recovering no longer helps; on
// failure sets `why` to what the user is told, and `serverLost` when the
// sound server behind the PCM went rather than the device.
bool RecoverWatched(snd_pcm_t* pcm, int err, PcmWatch& watch, const char* what,
                    const std::string& name, std::string& why, bool& serverLost);
// Whether an error that recovery did not cure is a sound server's loss.
bool IsServerLoss(int err);

// What an ALSA error means for the user, as a sentence that says what to do;
// ALSA's own words for errors that need none.
std::string PcmErrorSentence(int err);

// "Capture device "hw:1,0" stopped: the device is gone (...)", for the user.
std::string PcmFailure(const char* what, const std::string& name, const std::string& reason);
std::string PcmFailure(const char* what, const std::string& name, int err);

}  // namespace quadrion
