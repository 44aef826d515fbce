// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/alsa_buffer.h"

namespace quadrion {

// Hands a device's opened PCM to the buffer that asks for it, and closes it at the end if it is
// still held.
HeldPcm::~HeldPcm() {
  if (held_.pcm != nullptr) snd_pcm_close(held_.pcm);
}

bool HeldPcm::Take(snd_pcm_stream_t stream, const SoundFormat* format, uint32_t bytes,
                   uint32_t frames, AlsaPcm& taken) {
  // Zero bytes need a test of their own, as zero passes the remainder test.
  if (format == nullptr || !IsPacked24(*format) || bytes == 0 ||
      bytes % (frames * format->blockAlign) != 0) {
    return false;
  }
  snd_pcm_t* pcm = TakeConfiguredPcm(held_.pcm, held_.name, stream, format->channels);
  if (pcm == nullptr) return false;
  taken = {held_.name, pcm, held_.keep, held_.route};
  return true;
}

}  // namespace quadrion
