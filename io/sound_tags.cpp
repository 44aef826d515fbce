// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/sound_tags.h"

#include <algorithm>

#include "io/utf8_text.h"

namespace quadrion::io {
namespace {
constexpr int kCarried[] = {SF_STR_TITLE,   SF_STR_ARTIST,      SF_STR_ALBUM, SF_STR_DATE,
                            SF_STR_COMMENT, SF_STR_TRACKNUMBER, SF_STR_GENRE};
}  // namespace

SoundTags ReadTags(SNDFILE* file) {
  SoundTags tags;
  for (const int id : kCarried) {
    const char* text = sf_get_string(file, id);
    if (text && *text) tags.emplace_back(id, text);
  }
  return tags;
}

void SetTag(SoundTags& tags, int id, const std::string& text) {
  const auto it =
      std::find_if(tags.begin(), tags.end(), [id](const auto& t) { return t.first == id; });
  if (it != tags.end()) {
    it->second = text;
  } else {
    tags.emplace_back(id, text);
  }
}

void WriteTags(SNDFILE* file, const SoundTags& tags, bool utf8) {
  // libsndfile's FLAC writer ignores libFLAC's refusal of a comment that is
  // not UTF-8 and adds the previous comment's buffer again, which is then
  // freed twice: such text must never reach it.
  for (const auto& [id, text] : tags) {
    sf_set_string(file, id, utf8 ? ToUtf8(text).c_str() : text.c_str());
  }
}

}  // namespace quadrion::io
