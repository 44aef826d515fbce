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

// How a container takes its text.
enum class TagText {
  kUtf8,      // FLAC: text that is not UTF-8 goes as ToUtf8 makes it
  kCodePage,  // WAV, RF64: UTF-8 in Windows-1252 where every character has a
              // byte there, else UTF-8; either declared by a CSET chunk. Text
              // that is not UTF-8 goes as it came, undeclared.
  kAsIs,      // the others: the bytes as they came
};

// Before the first frame is written. A container that cannot carry a tag
// leaves it out.
void WriteTags(SNDFILE* file, const SoundTags& tags, TagText kind);

// The code page a CSET chunk declares for `tags` as WriteTags writes them in
// a WAV: 1252, 65001 (UTF-8), or 0 when it declares none.
int TagCodePage(const SoundTags& tags);

}  // namespace quadrion::io
