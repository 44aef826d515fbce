// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/sound_tags.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

int TagCodePage(const SoundTags& tags) {
  bool ascii = true, utf8 = true, fits = true;
  for (const auto& [id, text] : tags) {
    std::string unused;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    utf8 = utf8 && IsFlacUtf8(text);
    fits = fits && ToWindows1252(text, unused);
  }
  if (ascii || !utf8) return 0;
  return fits ? 1252 : 65001;
}

void WriteTags(SNDFILE* file, const SoundTags& tags, TagText kind) {
  // libsndfile's FLAC writer ignores libFLAC's refusal of a comment that is
  // not UTF-8 and adds the previous comment's buffer again, which is then
  // freed twice: such text must never reach it.
  const int codePage = kind == TagText::kCodePage ? TagCodePage(tags) : 0;
  for (const auto& [id, text] : tags) {
    std::string written = kind == TagText::kUtf8 ? ToUtf8(text) : text;
    if (codePage == 1252) ToWindows1252(text, written);
    sf_set_string(file, id, written.c_str());
  }
  if (codePage != 0) {
    // CSET: code page, country, language and dialect, 16 bits each, lowest byte first.
    uint8_t cset[8] = {static_cast<uint8_t>(codePage & 0xFF), static_cast<uint8_t>(codePage >> 8)};
    SF_CHUNK_INFO chunk{};
    std::memcpy(chunk.id, "CSET", 4);
    chunk.id_size = 4;
    chunk.datalen = sizeof cset;
    chunk.data = cset;
    sf_set_chunk(file, &chunk);
  }
}

}  // namespace quadrion::io
