// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sound-device layer over ALSA, process-wide. Capture and playback are
// S24_3LE at 96000 Hz with the channels of the format; each buffer is a ring in
// memory that an I/O thread moves between the device and the ring, so that
// locking, looping and notifications behave alike on every device.
#include "audio/alsa_device_ids.h"
#include "audio/sound_system.h"

namespace quadrion {

SoundSystem& AlsaSoundSystem();

}  // namespace quadrion
