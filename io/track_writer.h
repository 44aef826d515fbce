// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The four-channel result of a whole side cut into tracks as it is written:
// the side is demodulated in one pass, so no track starts with the chain's
// settling transient.
#include <memory>
#include <vector>

#include "io/sound_io.h"
#include "io/track_list.h"

namespace quadrion::io {

class TrackWriter {
 public:
  // `sideTags` go to every track, under each track's own.
  TrackWriter(std::vector<TrackFile> tracks, const SoundTags& sideTags);

  // Four-channel 12-byte frames, in order from the side's first.
  void WriteBytes(const uint8_t* bytes, int32_t frames);
  // Closes and checks the last track; throws a Failure when the side ended
  // before a track started or where the last one starts.
  void Finish();
  std::vector<TempFile*> temps();

 private:
  void Open(size_t i);

  std::vector<TrackFile> tracks_;
  SoundTags sideTags_;
  std::vector<std::unique_ptr<OutputFile>> files_;  // from the first to the current
  size_t current_ = 0;
  int64_t position_ = 0;
};

}  // namespace quadrion::io
