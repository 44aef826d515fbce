// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stream the demodulator takes and gives: 96 kHz stereo capture frames of
// two 24-bit samples in, four-channel playback frames out, handled a half (a
// quarter of a second) at a time.
#include <cstdint>

namespace quadrion {

inline constexpr int32_t kSampleRate = 96000;
inline constexpr int32_t kCarrierHz = 30000;
inline constexpr int32_t kHalfFrames = 24000;
inline constexpr int32_t kCaptureFrameBytes = 6;    // left, right: 3 bytes each
inline constexpr int32_t kPlaybackFrameBytes = 12;  // front L, front R, rear L, rear R

}  // namespace quadrion
