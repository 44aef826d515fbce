// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The format Windows mixes an audio endpoint at in shared mode (set in the
// Sound control panel, the device's Advanced tab). DirectSound goes through
// that mix: a stream at another rate is resampled, and one with more channels
// than the endpoint is mixed down, before the device sees it.
#include <cstdint>
#include <string>

#include "audio/sound_system.h"

namespace quadrion {

struct EndpointFormat {
  uint32_t samplesPerSec = 0;
  uint16_t channels = 0;
};

// The shared-mode format of the endpoint behind a DirectSound device id (a
// null or all-zero id: the default endpoint of that direction). False when
// Windows cannot tell (no such endpoint, no audio service).
bool SharedModeFormat(const DeviceGuid* guid, bool capture, EndpointFormat& format);

// What the user must know about a device whose endpoint mixes at `mix` for a
// stream of `rate` Hz and `channels` channels: empty when nothing is lost.
std::string MixWarning(bool capture, const std::string& device, const EndpointFormat& mix,
                       uint32_t rate, uint16_t channels);

}  // namespace quadrion
