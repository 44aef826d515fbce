// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One half of device frames for an offline pass: the capture frames its reader
// fills and the playback frames its decoder writes.
#include <cstdint>
#include <vector>

#include "demod/half_decoder.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion::offline {

struct FrameHalf {
  std::vector<uint8_t> capture =
      std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  std::vector<uint8_t> playback =
      std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes);

  // The first `frames` capture frames through `decoder` into playback.
  HalfResult Decode(HalfDecoder& decoder, int32_t frames, const BlockSettings& settings) {
    return decoder.DecodeFrames(capture.data(), playback.data(), frames, settings);
  }

  // The same from `frames` interleaved stereo words to as many interleaved
  // four-channel words (front left, front right, rear left, rear right), a
  // sample in bits 8 to 31 of each, as ReadSample24 reads them.
  HalfResult DecodeWords(HalfDecoder& decoder, const int32_t* in, int32_t frames, int32_t* out,
                         const BlockSettings& settings) {
    for (int32_t i = 0; i < frames * 2; ++i) WriteSample24(in[i], &capture[3 * i]);
    const HalfResult r = Decode(decoder, frames, settings);
    for (int32_t i = 0; i < frames * 4; ++i) out[i] = ReadSample24(&playback[3 * i]);
    return r;
  }
};

}  // namespace quadrion::offline
