// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DirectSound playback: a device opened by its id, and a looping secondary
// buffer that is locked half by half and counts the frames it has played.
#include <memory>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

// Whether the stream writes the device's primary buffer (DSSCL_WRITEPRIMARY)
// instead of a secondary one that the system mixes: asked for by
// QUADRION_DSOUND_WRITE_PRIMARY=1. Under Wine, whose mixer runs at 48000 Hz
// stereo, it is the way found for the four outputs to reach the device as they
// are; Wine's HelBuflen (HKCU\Software\Wine\DirectSound) gives the primary
// buffer the stream's ring size.
bool DirectSoundWritesPrimary();

// Opens the playback device `guid` (null: the default one), `name` its
// description for messages; null when it cannot be opened.
std::unique_ptr<PlaybackDevice> OpenDirectSoundPlayback(const DeviceGuid* guid,
                                                        const std::string& name);

}  // namespace quadrion
