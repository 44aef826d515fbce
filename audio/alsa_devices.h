// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// ALSA capture and playback: a device that holds its opened PCM until a
// buffer takes it, and a looping buffer whose I/O thread moves the ring to or
// from the PCM (alsa_capture.cpp, alsa_playback.cpp).
#include <memory>
#include <string>

#include "audio/pipewire_route.h"
#include "audio/sound_system.h"

namespace quadrion {

// Open the PCM `name`; null when it cannot be opened. `keep` (may be null) is
// held as long as the device or a buffer made from it; a buffer stops with a
// failure when `route` (may be null) says the sound server moved the stream.
std::unique_ptr<CaptureDevice> OpenAlsaCaptureDevice(
    const std::string& name, std::shared_ptr<void> keep,
    std::shared_ptr<const PipeWireRouteWatch> route = nullptr);
std::unique_ptr<PlaybackDevice> OpenAlsaPlaybackDevice(
    const std::string& name, std::shared_ptr<void> keep,
    std::shared_ptr<const PipeWireRouteWatch> route = nullptr);

}  // namespace quadrion
