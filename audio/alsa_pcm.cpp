#include "audio/alsa_pcm.h"

#include <algorithm>

namespace quadrion {
namespace {

constexpr snd_pcm_uframes_t kPeriodFrames = 24000;
constexpr snd_pcm_uframes_t kBufferFrames = 48000;

bool ConfigurePcm(snd_pcm_t* pcm, unsigned channels, bool playback) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S24_3LE) < 0) return false;
  if (snd_pcm_hw_params_set_channels(pcm, hw, channels) < 0) return false;
  if (snd_pcm_hw_params_set_rate(pcm, hw, kAlsaRate, 0) < 0) return false;
  snd_pcm_uframes_t period = kPeriodFrames;
  int dir = 0;
  if (snd_pcm_hw_params_set_period_size(pcm, hw, period, 0) < 0) {
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  }
  snd_pcm_uframes_t buffer = kBufferFrames;
  if (snd_pcm_hw_params_set_buffer_size(pcm, hw, buffer) < 0) {
    buffer = std::max<snd_pcm_uframes_t>(kBufferFrames, 2 * period);
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
  }
  if (snd_pcm_hw_params(pcm, hw) < 0) return false;

  snd_pcm_hw_params_get_period_size(hw, &period, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  // Playback starts once the first pass is queued; capture is started by hand.
  snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : buffer * 2);
  return snd_pcm_sw_params(pcm, sw) >= 0;
}

}  // namespace

bool IsPacked24(const SoundFormat& f) {
  const bool tagOk =
      f.formatTag == kFormatPcm || (f.formatTag == kFormatExtensible && f.subFormatPcm &&
                                    (f.validBitsPerSample == 0 || f.validBitsPerSample == 24));
  return tagOk && f.bitsPerSample == 24 && f.channels > 0 && f.blockAlign == f.channels * 3 &&
         f.samplesPerSec == kAlsaRate;
}

snd_pcm_t* OpenPcm(const std::string& name, snd_pcm_stream_t stream) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return nullptr;
  return pcm;
}

snd_pcm_t* TakeConfiguredPcm(snd_pcm_t*& held, const std::string& name, snd_pcm_stream_t stream,
                             unsigned channels) {
  snd_pcm_t* pcm = held != nullptr ? held : OpenPcm(name, stream);
  held = nullptr;
  if (pcm == nullptr) return nullptr;
  if (!ConfigurePcm(pcm, channels, stream == SND_PCM_STREAM_PLAYBACK)) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

bool RecoverPcm(snd_pcm_t* pcm, int err) {
  return snd_pcm_recover(pcm, err, 1) >= 0;
}

std::string PcmFailure(const char* what, const std::string& name, const std::string& reason) {
  return std::string(what) + " device \"" + name + "\" stopped: " + reason;
}

std::string PcmFailure(const char* what, const std::string& name, int err) {
  return PcmFailure(what, name, snd_strerror(err));
}

}  // namespace quadrion
