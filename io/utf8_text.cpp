// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/utf8_text.h"

#include <cstdint>

namespace quadrion::io {
namespace {

// Windows-1252 for 0x80 to 0x9F; 0 where it has no character (kept as Latin-1).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough because ToUtf8 passes only single bytes and table entries, all below
// 0x10000. The euro sign, 0x20AC, becomes E2 82 AC.
void Append(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool IsFlacUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    int more = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      // C0 and C1 could only begin overlong forms, and F5 and above only values past U+10FFFF, so
      // these lead bytes are refused, as is a continuation byte with no lead.
      more = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    // The remaining size includes the lead byte, so it must be greater than `more`. This keeps the
    // loop below inside the text.
    if (text.size() - i <= static_cast<size_t>(more)) return false;  // cut short
    for (int k = 1; k <= more; ++k) {
      const auto t = static_cast<uint8_t>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    // The smallest value that needs each length, indexed by the number of continuation bytes. E0
    // 9F BF decodes to 0x7FF, below 0x800, and is refused as overlong.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
        c == 0xFFFF) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

// The choice is made for the whole text: one invalid byte makes every byte count as Windows-1252,
// even those that form valid UTF-8 sequences. A lone E9 becomes C3 A9.
std::string ToUtf8(std::string_view text) {
  if (IsFlacUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    const char16_t windows = b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : 0;
    Append(out, windows ? windows : b);
  }
  return out;
}

bool ToWindows1252(std::string_view text, std::string& out) {
  // The code points Windows-1252 puts at 0x80 to 0x9F (0: none).
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // The decoding below checks neither lengths nor continuation bytes, so it relies on this test to
  // stay within the text.
  if (!IsFlacUtf8(text)) return false;
  std::string made;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask strips the length bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    // These code points equal their byte. U+0080 to U+009F go on to the table and are not found
    // there, so a control code ToUtf8 made from a byte without a character does not convert back.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      made += static_cast<char>(c);
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k) {
      if (kHigh[k] != 0 && kHigh[k] == c) found = k;
    }
    if (found < 0) return false;
    // The table index is the offset from 0x80: the trade mark sign, U+2122, is entry 25 and
    // becomes byte 0x99.
    made += static_cast<char>(0x80 + found);
  }
  // `out` is assigned only once every character has been converted, which keeps it untouched on
  // failure.
  out = std::move(made);
  return true;
}

}  // namespace quadrion::io
