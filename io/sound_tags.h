// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The text tags libsndfile reads and writes (WAV and RF64 LIST INFO, FLAC
// comments, AIFF text chunks): title, artist, album, date, comment, track
// number, genre and software.
#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace quadrion::io {

// SF_STR_* identifier and text, in a fixed order.
using SoundTags = std::vector<std::pair<int, std::string>>;

// The tags a transfer carries over to its result (not its software field: the
// result has its own).
SoundTags ReadTags(SNDFILE* file);

// Sets or replaces `id` in `tags`.
void SetTag(SoundTags& tags, int id, const std::string& text);

// Before the first frame is written. A container that cannot carry a tag
// leaves it out. With `utf8` (FLAC) text that is not UTF-8 goes as ToUtf8
// makes it; other containers get the bytes as they came.
void WriteTags(SNDFILE* file, const SoundTags& tags, bool utf8);

}  // namespace quadrion::io
