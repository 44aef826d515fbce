// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio/locked_ring.h"

#include <algorithm>
#include <cstring>

namespace quadrion {

// Keeps the ring's bytes beside a list of the spans now locked, none of which crosses the ring's
// end. Lock adds one span or, on a wrap, two; Release takes them off again; the copies consult the
// list to leave locked bytes alone.
LockedRing::LockedRing(uint32_t bytes) : data_(bytes, 0) {
  locks_.reserve(4);
}

bool LockedRing::Lock(uint32_t offset, uint32_t bytes, LockedRegion& region) {
  if (offset >= size() || bytes == 0 || bytes > size()) return false;
  region = {};
  region.ptr1 = data_.data() + offset;
  region.bytes1 = std::min(bytes, size() - offset);
  // With 12 bytes, a lock of 6 from offset 8 gives 4 bytes as [8, 12) and 2 as [0, 2).
  locks_.push_back({offset, offset + region.bytes1});
  if (region.bytes1 < bytes) {
    region.ptr2 = data_.data();
    region.bytes2 = bytes - region.bytes1;
    locks_.push_back({0, region.bytes2});
  }
  return true;
}

bool LockedRing::Release(const uint8_t* ptr, uint32_t bytes, uint32_t& begin) {
  if (ptr < data_.data() || ptr >= data_.data() + data_.size()) return false;
  begin = static_cast<uint32_t>(ptr - data_.data());
  // Both ends must match: part of a locked span cannot be released.
  auto it = std::find_if(locks_.begin(), locks_.end(),
                         [&](const Span& s) { return s.begin == begin && s.end == begin + bytes; });
  if (it == locks_.end()) return false;
  locks_.erase(it);
  return true;
}

bool LockedRing::AnyLocked(uint32_t pos, uint32_t n) const {
  const uint32_t end = pos + n;
  return std::any_of(locks_.begin(), locks_.end(), [&](const Span& s) {
    // The second test covers the wrapped part: with size 12, pos 10 and n 4, end is 14, so a span
    // that begins below 2 overlaps.
    return (s.begin < end && s.end > pos) || (end > size() && s.begin < end - size());
  });
}

bool LockedRing::Locked(uint32_t p) const {
  return std::any_of(locks_.begin(), locks_.end(),
                     [p](const Span& s) { return p >= s.begin && p < s.end; });
}

void LockedRing::CopyIn(uint32_t pos, const uint8_t* src, uint32_t n) {
  // Without locks in the way two block copies do, the second of 0 bytes when nothing wraps.
  if (!AnyLocked(pos, n)) {
    const uint32_t first = std::min(n, size() - pos);
    std::memcpy(data_.data() + pos, src, first);
    std::memcpy(data_.data(), src + first, n - first);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = (pos + i) % size();
    if (!Locked(p)) data_[p] = src[i];
  }
}

void LockedRing::CopyOut(uint32_t pos, uint8_t* dst, uint32_t n) const {
  if (!AnyLocked(pos, n)) {
    const uint32_t first = std::min(n, size() - pos);
    std::memcpy(dst, data_.data() + pos, first);
    std::memcpy(dst + first, data_.data(), n - first);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = (pos + i) % size();
    dst[i] = Locked(p) ? 0 : data_[p];
  }
}

}  // namespace quadrion
