// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/announced_length.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quadrion::io {
namespace {

// Enough for headers with large metadata chunks ahead of the sound.
constexpr int kMaxChunks = 4096;

class Header {
 public:
  explicit Header(const ByteReader& read) : read_(read) {}

  bool Bytes(int64_t offset, uint8_t* to, int64_t count) const {
    return offset >= 0 && read_(offset, to, count) == count;
  }
  bool Id(int64_t offset, const char* id) const {
    uint8_t b[4];
    return Bytes(offset, b, 4) && std::memcmp(b, id, 4) == 0;
  }
  // Unsigned integers of `size` bytes, little- or big-endian.
  bool Number(int64_t offset, int size, bool bigEndian, uint64_t* value) const {
    uint8_t b[8];
    if (!Bytes(offset, b, size)) return false;
    *value = 0;
    for (int i = 0; i < size; ++i) {
      const int index = bigEndian ? i : size - 1 - i;
      *value = (*value << 8) | b[index];
    }
    return true;
  }

 private:
  const ByteReader& read_;
};

AnnouncedLength Known(uint64_t frames, int64_t offset) {
  if (frames > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return {};
  return {true, static_cast<int64_t>(frames), offset};
}

// Where the chunks after the sound data stop being chunks (an id of four
// printable characters): sound a header too short leaves out. -1 when the
// file ends in whole chunks (or less than a chunk header).
int64_t StrayFrom(const Header& h, int64_t pos, bool bigEndian) {
  for (int n = 0; n < kMaxChunks; ++n) {
    uint8_t id[4];
    uint64_t size = 0;
    if (!h.Bytes(pos, id, 4) || !h.Number(pos + 4, 4, bigEndian, &size)) return -1;
    if (!std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; })) return pos;
    pos += 8 + static_cast<int64_t>(size + (size & 1));
  }
  return -1;
}

// RIFF, RIFX, RF64 and BW64: 4-byte ids, 4-byte sizes, bodies padded to even.
AnnouncedLength Riff(const Header& h, bool bigEndian, bool ds64) {
  uint64_t blockAlign = 0, ds64Data = 0;
  bool haveDs64 = false;
  int64_t pos = 12;
  for (int n = 0; n < kMaxChunks; ++n) {
    uint64_t size = 0;
    if (!h.Number(pos + 4, 4, bigEndian, &size)) return {};
    if (h.Id(pos, "ds64") && ds64) {
      haveDs64 = h.Number(pos + 16, 8, false, &ds64Data);
    } else if (h.Id(pos, "fmt ")) {
      if (!h.Number(pos + 20, 2, bigEndian, &blockAlign)) return {};
    } else if (h.Id(pos, "data")) {
      if (blockAlign == 0) return {};
      if (ds64 && size == 0xFFFFFFFFu) {
        if (!haveDs64) return {};
        size = ds64Data;
      } else if (!ds64 && size == 0xFFFFFFFFu) {
        return {};  // written by a streaming recorder: "until the end"
      }
      AnnouncedLength known = Known(size / blockAlign, pos + 8);
      // A size no file can hold (a ds64 near 2^64) announces nothing after it.
      if (size <= (1ull << 48)) {
        known.strayFrom =
            StrayFrom(h, pos + 8 + static_cast<int64_t>(size + (size & 1)), bigEndian);
      }
      return known;
    }
    pos += 8 + static_cast<int64_t>(size + (size & 1));
  }
  return {};
}

// W64: 16-byte GUIDs whose first four bytes are the old ids, 8-byte sizes
// that count the 24-byte chunk header, bodies padded to 8.
AnnouncedLength Wave64(const Header& h) {
  uint64_t blockAlign = 0;
  int64_t pos = 40;
  for (int n = 0; n < kMaxChunks; ++n) {
    uint64_t size = 0;
    if (!h.Number(pos + 16, 8, false, &size) || size < 24 || size > (1ull << 48)) return {};
    if (h.Id(pos, "fmt ")) {
      if (!h.Number(pos + 24 + 12, 2, false, &blockAlign)) return {};
    } else if (h.Id(pos, "data")) {
      if (blockAlign == 0) return {};
      return Known((size - 24) / blockAlign, pos + 24);
    }
    pos += static_cast<int64_t>((size + 7) & ~7ull);
  }
  return {};
}

// AIFF and AIFF-C: big-endian, the frame count in COMM, the sound in SSND.
AnnouncedLength Aiff(const Header& h) {
  bool haveFrames = false;
  uint64_t frames = 0;
  int64_t pos = 12;
  for (int n = 0; n < kMaxChunks; ++n) {
    uint64_t size = 0;
    if (!h.Number(pos + 4, 4, true, &size))
      return haveFrames ? Known(frames, -1) : AnnouncedLength{};
    if (h.Id(pos, "COMM")) {
      haveFrames = h.Number(pos + 10, 4, true, &frames);
    } else if (h.Id(pos, "SSND")) {
      uint64_t skip = 0;
      if (!haveFrames) return {};
      if (!h.Number(pos + 8, 4, true, &skip)) return Known(frames, -1);
      return Known(frames, pos + 16 + static_cast<int64_t>(skip));
    }
    pos += 8 + static_cast<int64_t>(size + (size & 1));
  }
  return {};
}

// FLAC: STREAMINFO comes first; 36 bits of total samples, 0 meaning unknown.
AnnouncedLength Flac(const Header& h) {
  uint64_t bits = 0;
  if (!h.Number(18, 8, true, &bits)) return {};
  const uint64_t total = bits & ((1ull << 36) - 1);
  if (total == 0) return {};
  return Known(total, -1);
}

}  // namespace

AnnouncedLength ReadAnnouncedLength(const ByteReader& read) {
  const Header h(read);
  if (h.Id(0, "fLaC")) return Flac(h);
  if (h.Id(0, "riff")) return Wave64(h);
  if (h.Id(0, "FORM") && (h.Id(8, "AIFF") || h.Id(8, "AIFC"))) return Aiff(h);
  if (!h.Id(8, "WAVE")) return {};
  if (h.Id(0, "RIFF")) return Riff(h, false, false);
  if (h.Id(0, "RIFX")) return Riff(h, true, false);
  if (h.Id(0, "RF64") || h.Id(0, "BW64")) return Riff(h, false, true);
  return {};
}

}  // namespace quadrion::io
