// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The length a sound file's header announces, read from the header itself:
// libsndfile quietly trims a length that runs past the end of the file to
// what is there, so only the header can tell a file cut short.
#include <cstdint>
#include <functional>

namespace quadrion::io {

struct AnnouncedLength {
  bool known = false;       // the header gives a length (FLAC may say "unknown")
  int64_t frames = 0;       // when known
  int64_t dataOffset = -1;  // where the sound data begin, -1 when not known
  // Where bytes begin after the sound data that no chunk holds (WAV and RF64:
  // more sound than the header announces?); -1 when none or not known.
  int64_t strayFrom = -1;
};

// Reads up to `count` bytes at `offset` into `to`; returns how many it read.
using ByteReader = std::function<int64_t(int64_t offset, uint8_t* to, int64_t count)>;

// Knows WAV (RIFF and RIFX), RF64 and BW64, W64, AIFF and AIFF-C, and FLAC;
// any other container, or a header it cannot follow, gives "not known".
AnnouncedLength ReadAnnouncedLength(const ByteReader& read);

}  // namespace quadrion::io
