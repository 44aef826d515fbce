// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/flac_metadata.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

namespace quadrion::io {

namespace {

// Inserts a seek table and padding into a finished FLAC file in place, working only through its
// descriptor. AddFlacSeekTableAndPadding reads STREAMINFO, walks the other metadata blocks to find
// where the frames start, scans the frames for the ones the seek points need, builds the new
// metadata in memory, then moves the frames up and writes the metadata in front of them. Nothing
// is written before that metadata is complete, so each earlier return leaves the file as it was;
// once the move has begun, a failure is reported with a text that starts with "damaged".
constexpr int kStreamInfo = 0, kPadding = 1, kSeekTable = 3;
constexpr size_t kChunk = 1 << 20;

// The file's descriptor is this function's alone: a seek, then a read or write.
bool SeekTo(int fd, int64_t offset) {
#ifdef _WIN32
  return _lseeki64(fd, offset, SEEK_SET) == offset;
#else
  return lseek(fd, offset, SEEK_SET) == offset;
#endif
}

// Fills all `count` bytes or fails. Short reads are continued, and reaching the end of the file
// first is a failure, so callers must clamp `count` to the file size when they scan near its end.
bool ReadAt(int fd, int64_t offset, uint8_t* to, size_t count) {
  if (!SeekTo(fd, offset)) return false;
  size_t done = 0;
  while (done < count) {
#ifdef _WIN32
    const int n = _read(fd, to + done, static_cast<unsigned>(count - done));
#else
    const ssize_t n = read(fd, to + done, count - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, int64_t offset, const uint8_t* from, size_t count) {
  if (!SeekTo(fd, offset)) return false;
  size_t done = 0;
  while (done < count) {
#ifdef _WIN32
    const int n = _write(fd, from + done, static_cast<unsigned>(count - done));
#else
    const ssize_t n = write(fd, from + done, count - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t FileSize(int fd) {
#ifdef _WIN32
  return _filelengthi64(fd);
#else
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
#endif
}

// The CRC of a FLAC frame header: polynomial 0x07, highest bit first, starting from 0.
uint8_t Crc8(const uint8_t* p, size_t n) {
  uint8_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b)
      crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

// The frame number of a fixed-block-size frame header at p (up to `avail`
// bytes), or -1 when p holds none.
int64_t FrameNumber(const uint8_t* p, size_t avail) {
  // 0xFF 0xF8 is the sync code with the blocking bit clear, meaning the header counts frames; with
  // that bit set it would count samples and could not be compared with a frame number.
  if (avail < 6 || p[0] != 0xFF || p[1] != 0xF8) return -1;
  const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
  if (blockCode == 0 || rateCode == 15 || (p[3] >> 4) > 10 || (p[3] & 1) != 0 ||
      ((p[3] >> 1) & 7) == 3 || ((p[3] >> 1) & 7) == 7) {
    return -1;
  }
  size_t at = 4;
  const uint8_t lead = p[at++];
  int extra = 0;
  uint64_t number = lead;
  if (lead >= 0x80) {
    if ((lead & 0xE0) == 0xC0)
      extra = 1, number = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
      extra = 2, number = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
      extra = 3, number = lead & 0x07;
    else if ((lead & 0xFC) == 0xF8)
      extra = 4, number = lead & 0x03;
    else if ((lead & 0xFE) == 0xFC)
      extra = 5, number = lead & 0x01;
    else
      return -1;
  }
  // The number is coded like UTF-8, six bits in each following byte. For 0xC4 0x80 the lead byte
  // leaves 4 with one byte to follow, which gives 4 << 6 | 0 = 256.
  for (int k = 0; k < extra; ++k) {
    if (at >= avail || (p[at] & 0xC0) != 0x80) return -1;
    number = (number << 6) | (p[at++] & 0x3F);
  }
  // Some block size and rate codes put their value in one or two bytes after the number; these
  // must be skipped to reach the CRC byte.
  at += blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
  at += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
  if (at >= avail || Crc8(p, at) != p[at]) return -1;
  return static_cast<int64_t>(number);
}

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

}  // namespace

std::string AddFlacSeekTableAndPadding(int fd) {
  const int64_t size = FileSize(fd);
  if (size < 0) return std::strerror(errno);
  uint8_t head[4 + 4 + 34];
  if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head, "fLaC", 4) != 0 ||
      (head[4] & 0x7F) != kStreamInfo) {
    return "not a FLAC stream";
  }
  const uint8_t* info = head + 8;
  const int blockSize = info[0] << 8 | info[1];
  if (blockSize != (info[2] << 8 | info[3])) return "a stream of variable block size";
  const int rate = info[10] << 12 | info[11] << 4 | info[12] >> 4;
  const uint64_t total = (static_cast<uint64_t>(info[13] & 0x0F) << 32) |
                         static_cast<uint64_t>(info[14]) << 24 | info[15] << 16 | info[16] << 8 |
                         info[17];
  // The blocks after STREAMINFO, kept as they are (less their last flag).
  std::vector<uint8_t> kept;
  int64_t at = 4;
  for (bool last = false; !last;) {
    uint8_t h[4];
    if (!ReadAt(fd, at, h, 4)) return "its metadata ends early";
    last = (h[0] & 0x80) != 0;
    const int type = h[0] & 0x7F;
    const uint32_t length = static_cast<uint32_t>(h[1] << 16 | h[2] << 8 | h[3]);
    if (type == kSeekTable || type == kPadding) return "it has a seek table or padding already";
    // The first block, at offset 4, is STREAMINFO, which is already in `head`; keeping it here too
    // would write it twice.
    if (at > 4) {
      std::vector<uint8_t> block(4 + length);
      if (!ReadAt(fd, at, block.data(), block.size())) return "its metadata ends early";
      block[0] &= 0x7F;
      kept.insert(kept.end(), block.begin(), block.end());
    }
    at += 4 + length;
  }
  const int64_t frames = at;  // the first frame header
  if (rate <= 0 || blockSize <= 0 || total == 0) return "no frames";

  // The frames the seek points need: the one holding every kSeekPointSeconds.
  const auto step = static_cast<uint64_t>(kSeekPointSeconds * rate);
  std::vector<uint64_t> wanted;  // frame numbers
  for (uint64_t sample = 0; sample < total; sample += step) {
    const uint64_t frame = sample / static_cast<uint64_t>(blockSize);
    // Blocks longer than the step put several points in one frame; the table gets that frame once.
    if (wanted.empty() || wanted.back() != frame) wanted.push_back(frame);
  }
  std::vector<int64_t> offsets;  // from the first frame header
  // The 32 extra bytes let a header that starts at the end of one chunk be parsed whole. The scan
  // starts headers only in the first kChunk bytes, so no position is tried twice.
  std::vector<uint8_t> buffer(kChunk + 32);
  size_t next = 0;
  for (int64_t pos = frames; pos < size && next < wanted.size(); pos += kChunk) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kChunk + 32, size - pos));
    if (!ReadAt(fd, pos, buffer.data(), n)) return "it cannot be read";
    for (size_t i = 0; i < std::min(n, kChunk) && next < wanted.size(); ++i) {
      if (buffer[i] != 0xFF) continue;
      // Only the frame wanted next counts: a header's pattern and CRC can
      // turn up by chance inside a frame, but hardly with that number too.
      const int64_t number = FrameNumber(&buffer[i], n - i);
      if (number >= 0 && static_cast<uint64_t>(number) == wanted[next]) {
        offsets.push_back(pos + static_cast<int64_t>(i) - frames);
        ++next;
      }
    }
  }
  if (next != wanted.size()) return "a frame of the table is missing";

  std::vector<uint8_t> meta(head, head + 4 + 4 + 34);
  meta[4] &= 0x7F;
  Put(meta, kSeekTable, 1);
  // A seek point takes 18 bytes: 8 for its first sample, 8 for its offset from the first frame
  // header and 2 for the samples in its frame.
  Put(meta, 18 * wanted.size(), 3);
  for (size_t k = 0; k < wanted.size(); ++k) {
    const uint64_t sample = wanted[k] * static_cast<uint64_t>(blockSize);
    Put(meta, sample, 8);
    Put(meta, static_cast<uint64_t>(offsets[k]), 8);
    // The last frame of the stream may be shorter than the block size.
    Put(meta, std::min<uint64_t>(static_cast<uint64_t>(blockSize), total - sample), 2);
  }
  meta.insert(meta.end(), kept.begin(), kept.end());
  Put(meta, 0x80 | kPadding, 1);
  Put(meta, kPaddingBytes, 3);
  meta.resize(meta.size() + kPaddingBytes, 0);

  // The frames move up by what the new blocks add, last chunk first.
  const int64_t shift = static_cast<int64_t>(meta.size()) - frames;
  // Old and new places overlap, so the copy runs from the end: going forward would overwrite
  // frames not yet read. With a STREAMINFO of 34 bytes the shift is 8200 bytes plus 18 for each
  // seek point.
  for (int64_t end = size; end > frames;) {
    const int64_t from = std::max<int64_t>(frames, end - static_cast<int64_t>(kChunk));
    const auto n = static_cast<size_t>(end - from);
    if (!ReadAt(fd, from, buffer.data(), n) || !WriteAt(fd, from + shift, buffer.data(), n)) {
      return "damaged: its frames could not all be moved";
    }
    end = from;
  }
  if (!WriteAt(fd, 0, meta.data(), meta.size()))
    return "damaged: its metadata could not be written";
  return "";
}

}  // namespace quadrion::io
