// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_pcm.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace quadrion {
namespace {

// Opens ALSA PCMs, narrows them to the stream's one format and turns ALSA error codes into
// sentences for the user. A PCM is opened first, then configured when a buffer takes it, and from
// then on belongs to the taker. Failures in these two steps are kept in one unguarded string, so
// they must stay on one thread. The recovery functions hand their message back through parameters
// instead, which lets the I/O threads use them without touching that string.
constexpr snd_pcm_uframes_t kPeriodFrames = 24000;
constexpr snd_pcm_uframes_t kBufferFrames = 48000;

std::string lastFailure;  // the UI thread's: devices are opened and set up there

// Empty when the PCM takes the stream's format; else what it refused.
std::string ConfigurePcm(snd_pcm_t* pcm, unsigned channels, bool playback) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  // Loads every configuration the device offers; each set call below narrows that space, so a
  // later request is judged against what the earlier ones left.
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err < 0) return PcmErrorSentence(err);
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
    return "it cannot be written and read as interleaved frames";
  }
  if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S24_3LE) < 0) {
    return "it does not take 24-bit samples (S24_3LE)";
  }
  if (snd_pcm_hw_params_set_channels(pcm, hw, channels) < 0) {
    return "it does not take " + std::to_string(channels) + " channels";
  }
  // Direction 0 demands exactly this rate; a device that offers only a neighbouring one is
  // refused.
  if (snd_pcm_hw_params_set_rate(pcm, hw, kAlsaRate, 0) < 0) {
    return "it does not run at " + std::to_string(kAlsaRate) + " Hz";
  }
  snd_pcm_uframes_t period = kPeriodFrames;
  int dir = 0;
  if (snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) < 0) {
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  }
  snd_pcm_uframes_t buffer = kBufferFrames;
  if (snd_pcm_hw_params_set_buffer_size(pcm, hw, buffer) < 0) {
    // Keeps room for two periods when the device imposed a longer one: a granted period of 32768
    // asks for 65536 frames, while 24000 still asks for 48000.
    buffer = std::max<snd_pcm_uframes_t>(kBufferFrames, 2 * period);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  }
  err = snd_pcm_hw_params(pcm, hw);
  if (err < 0) return PcmErrorSentence(err);

  // Reads back what was really granted, since the thresholds below must match the actual sizes,
  // not the requested ones.
  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  err = snd_pcm_sw_params_current(pcm, sw);
  if (err < 0) return snd_strerror(err);
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  // Playback starts once the first pass is queued; capture is started by hand.
  snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : buffer * 2);
  err = snd_pcm_sw_params(pcm, sw);
  return err < 0 ? snd_strerror(err) : "";
}

const char* Direction(snd_pcm_stream_t stream) {
  return stream == SND_PCM_STREAM_PLAYBACK ? "Playback" : "Capture";
}

}  // namespace

// The block size rules out 24-bit samples in 32-bit containers: two channels must give 6 bytes per
// frame, not 8. An extensible format may leave its valid bits at 0.
bool IsPacked24(const SoundFormat& f) {
  const bool tagOk =
      f.formatTag == kFormatPcm || (f.formatTag == kFormatExtensible && f.subFormatPcm &&
                                    (f.validBitsPerSample == 0 || f.validBitsPerSample == 24));
  return tagOk && f.bitsPerSample == 24 && f.channels > 0 && f.blockAlign == f.channels * 3 &&
         f.samplesPerSec == kAlsaRate;
}

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream) {
  snd_pcm_t* pcm = nullptr;
  // Non-blocking mode makes a busy device fail at once instead of waiting for it, and makes later
  // reads and writes return -EAGAIN, which the I/O loops expect.
  if (const int err = snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK); err < 0) {
    lastFailure = std::string(Direction(stream)) + " device \"" + name +
                  "\" could not be opened: " + PcmErrorSentence(err);
    return nullptr;
  }
  return pcm;
}

// Probes with test calls, which leave the configuration space as it was, so each property is
// checked on its own. The PCM is closed again in either case, and a failure here leaves the last
// failure message alone.
std::string StreamablePcmName(const std::string& name, snd_pcm_stream_t stream, unsigned channels) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return {};
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  const bool carries = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
                       snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                       snd_pcm_hw_params_test_channels(pcm, hw, channels) >= 0 &&
                       snd_pcm_hw_params_test_rate(pcm, hw, kAlsaRate, 0) >= 0;
  const bool format =
      carries && snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S24_3LE) >= 0;
  snd_pcm_close(pcm);
  if (!carries) return {};
  return format ? name : "plug:" + name;
}

// Clears `held` before anything can fail, so a refused PCM is closed here once and the caller
// keeps no stale handle. With `held` already null, as for a second buffer, the PCM is opened anew
// by name. On success the caller owns the result.
snd_pcm_t* TakeConfiguredPcm(snd_pcm_t*& held, const std::string& name, snd_pcm_stream_t stream,
                             unsigned channels) {
  snd_pcm_t* pcm = held != nullptr ? held : OpenPcm(name, stream);
  held = nullptr;
  if (pcm == nullptr) return nullptr;
  const std::string refused = ConfigurePcm(pcm, channels, stream == SND_PCM_STREAM_PLAYBACK);
  if (!refused.empty()) {
    lastFailure = std::string(Direction(stream)) + " device \"" + name + "\" refused the stream (" +
                  std::to_string(kAlsaRate) + " Hz, 24-bit, " + std::to_string(channels) +
                  " channels): " + refused;
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// Success does not clear the message, so it is meaningful only right after a call that failed.
std::string LastPcmFailure() {
  return lastFailure;
}

void SetLastPcmFailure(std::string why) {
  lastFailure = std::move(why);
}

bool RecoverPcm(snd_pcm_t* pcm, int err) {
  // The 1 keeps ALSA from printing its own message. Errors other than an interrupt, an xrun or a
  // suspend come back unchanged and count as failure.
  return snd_pcm_recover(pcm, err, 1) >= 0;
}

// Asks the watch first, because a recovery can succeed time after time while no frames move. `why`
// and `serverLost` are written only on failure, so the caller must preset `serverLost`.
bool RecoverWatched(snd_pcm_t* pcm, int err, PcmWatch& watch, const char* what,
                    const std::string& name, std::string& why, bool& serverLost) {
  if (!watch.MayRecover()) {
    why = PcmFailure(what, name,
                     "recovering from \"" + std::string(snd_strerror(err)) +
                         "\" brings no sound: its sound server has gone (start it again, "
                         "then press Start)");
    serverLost = true;
    return false;
  }
  if (!RecoverPcm(pcm, err)) {
    why = PcmFailure(what, name, err);
    serverLost = IsServerLoss(err);
    return false;
  }
  return true;
}

// Takes ALSA's negative codes. -ENODEV gives false, since then the device itself went.
bool IsServerLoss(int err) {
  switch (-err) {
    case EHOSTDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
    case EPIPE:
    case EIO:
      return true;
    default:
      return false;
  }
}

std::string PcmFailure(const char* what, const std::string& name, const std::string& reason) {
  return std::string(what) + " device \"" + name + "\" stopped: " + reason;
}

// Expects a negative code as well; codes without advice of their own fall through to ALSA's text.
std::string PcmErrorSentence(int err) {
  const std::string raw = snd_strerror(err);
  switch (-err) {
    case ENOENT:
    case ENODEV:
      return "the device is gone (unplugged, or removed by its sound server); plug it in again "
             "or choose another device, then press Start";
    case EHOSTDOWN:
    case ECONNREFUSED:
    case ECONNRESET:
      return "its sound server has gone (" + raw +
             "); start the sound server again (or log in again), then press Start";
    case EBUSY:
      return "another program holds the device; close it or choose another device";
    case EPIPE:
    case ESTRPIPE:
      return "it fell behind and could not catch up (" + raw +
             "); close programs that load the machine, then press Start";
    case EIO:
      return "the device or its sound server failed (" + raw +
             "); check it is connected, then press Start";
    default:
      return raw;
  }
}

std::string PcmFailure(const char* what, const std::string& name, int err) {
  return PcmFailure(what, name, PcmErrorSentence(err));
}

}  // namespace quadrion
