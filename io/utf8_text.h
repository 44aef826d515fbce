// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Tag text to UTF-8. WAV INFO chunks and CUE sheets state no encoding, and
// what is not UTF-8 in them is nearly always Latin-1 as Windows extends it;
// FLAC's comments must be UTF-8 (libFLAC refuses anything else).
#include <string>
#include <string_view>

namespace quadrion::io {

// True for UTF-8 that libFLAC takes as a comment: no overlong forms, no
// surrogates, nothing above U+10FFFF, and not U+FFFE or U+FFFF.
bool IsFlacUtf8(std::string_view text);

// `text` itself when IsFlacUtf8, otherwise its bytes read as Windows-1252
// (Latin-1 with letters and signs in 0x80 to 0x9F; the five bytes that have
// none there are taken as Latin-1's control codes).
std::string ToUtf8(std::string_view text);

// UTF-8 `text` as Windows-1252 bytes, the code page WAV INFO chunks are read
// in by default; false (and `out` untouched) when a character has no byte there.
bool ToWindows1252(std::string_view text, std::string& out);

}  // namespace quadrion::io
