// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sound-device layer over DirectSound, process-wide: the devices Windows
// enumerates, opened by their DirectSound ids, with capture and playback
// buffers at the format the stream asks for (WAVEFORMATEXTENSIBLE for the
// four 24-bit outputs), and a warning at the start when Windows' shared-mode
// mix of a device would resample the input or mix the outputs down.
#include "audio/sound_system.h"

namespace quadrion {

SoundSystem& DirectSoundSystem();

}  // namespace quadrion
