// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// ALSA PCMs by id: a PCM name hashed into the 16-byte id the device catalogue
// keeps, and back. The id of a name is the same from run to run.
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

// The id of an ALSA PCM name; also makes the name openable by that id.
DeviceGuid AlsaDeviceGuid(const std::string& pcmName);

// The PCM a create call names: a null or all-zero id opens "default"; an id
// that no name was registered for gives false.
bool AlsaPcmName(const DeviceGuid* guid, std::string& name);

}  // namespace quadrion
