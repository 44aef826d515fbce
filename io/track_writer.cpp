// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/track_writer.h"

#include <algorithm>
#include <cstdint>

#include "io/error.h"

namespace quadrion::io {

TrackWriter::TrackWriter(std::vector<TrackFile> tracks, const SoundTags& sideTags)
    : tracks_(std::move(tracks)), sideTags_(sideTags), files_(tracks_.size()) {
  Open(0);
}

// A track's encoder is opened when the track starts and finished when it
// ends: a side of many tracks holds one open at a time.
void TrackWriter::Open(size_t i) {
  SoundTags tags = sideTags_;
  for (const auto& [id, text] : tracks_[i].tags) SetTag(tags, id, text);
  files_[i] = std::make_unique<OutputFile>(tracks_[i].path, 4);
  files_[i]->SetTags(tags);
}

void TrackWriter::WriteBytes(const uint8_t* bytes, int32_t frames) {
  while (frames > 0) {
    const int64_t end =
        current_ + 1 < tracks_.size() ? tracks_[current_ + 1].startFrame : INT64_MAX;
    const auto n = static_cast<int32_t>(std::min<int64_t>(frames, end - position_));
    files_[current_]->WriteBytes(bytes, n);
    bytes += static_cast<ptrdiff_t>(n) * 12;
    frames -= n;
    position_ += n;
    if (position_ == end) {
      files_[current_]->Finish();
      Open(++current_);
    }
  }
}

void TrackWriter::Finish() {
  CheckSideHoldsTracks(tracks_, position_);
  files_[current_]->Finish();
}

std::vector<TempFile*> TrackWriter::temps() {
  std::vector<TempFile*> all;
  for (auto& f : files_) all.push_back(&f->temp());
  return all;
}

}  // namespace quadrion::io
