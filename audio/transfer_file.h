// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A transfer file opened as a capture frame source, read and checked as the
// offline tool reads it (other rates converted to 96 kHz as it streams).
#include <memory>
#include <string>

#include "audio/capture_frame_source.h"

namespace quadrion {

// Throws std::runtime_error with a message for the user when the file cannot
// be played: unreadable, a FIFO or a device, not stereo, below 88200 Hz,
// truncated or empty.
std::unique_ptr<CaptureFrameSource> OpenTransferFile(const std::string& path);

}  // namespace quadrion
