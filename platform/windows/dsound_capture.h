// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// DirectSound capture: a device opened by its id, and a looping capture
// buffer whose position notifications signal our events through a relay
// thread, which also watches that the device keeps capturing.
#include <memory>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

// Opens the capture device `guid` (null: the default one), `name` its
// description for messages; null when it cannot be opened.
std::unique_ptr<CaptureDevice> OpenDirectSoundCapture(const DeviceGuid* guid,
                                                      const std::string& name);

}  // namespace quadrion
