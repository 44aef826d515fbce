// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DirectSound playback: a device opened by its id, and a looping secondary
// buffer that is locked half by half and counts the frames it has played.
#include <memory>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

// Opens the playback device `guid` (null: the default one), `name` its
// description for messages; null when it cannot be opened.
std::unique_ptr<PlaybackDevice> OpenDirectSoundPlayback(const DeviceGuid* guid,
                                                        const std::string& name);

}  // namespace quadrion
