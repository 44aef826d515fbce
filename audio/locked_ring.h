// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A ring of bytes handed out in locked spans: the owner of a looping sound
// buffer locks a span, works in it in place and unlocks it, while the device
// side copies frames in or out around it. Not thread-safe: the buffer that owns
// it guards it with its own mutex.
#include <cstdint>
#include <vector>

#include "audio/sound_system.h"

namespace quadrion {

class LockedRing {
 public:
  // Room for the locks is kept up front: a Lock allocates nothing.
  explicit LockedRing(uint32_t bytes);
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

  // Locks `bytes` from `offset`, in two regions when the span wraps past the
  // end. False for an offset outside the ring or a size of 0 or over the ring.
  bool Lock(uint32_t offset, uint32_t bytes, LockedRegion& region);
  // Releases the spans of a region that Lock handed out; false when a span
  // was not locked. Calls `unlocked(begin, end)` for each span released.
  template <typename F>
  bool Unlock(const LockedRegion& region, F unlocked);
  bool Unlock(const LockedRegion& region) {
    return Unlock(region, [](uint32_t, uint32_t) {});
  }

  // Whether any of the n bytes from pos (wrapping; pos < size, n <= size) is locked.
  bool AnyLocked(uint32_t pos, uint32_t n) const;
  // Copies n bytes into the ring from pos on, wrapping; locked bytes keep
  // their value (the new ones are lost, as a device overrunning a slow reader
  // loses them).
  void CopyIn(uint32_t pos, const uint8_t* src, uint32_t n);
  // Copies n bytes out of the ring from pos on, wrapping; a locked byte reads
  // as 0 (silence), since its writer is not done with it.
  void CopyOut(uint32_t pos, uint8_t* dst, uint32_t n) const;

 private:
  struct Span {
    uint32_t begin, end;  // [begin, end) within data_
  };
  bool Locked(uint32_t p) const;
  bool Release(const uint8_t* ptr, uint32_t bytes, uint32_t& begin);

  std::vector<uint8_t> data_;
  std::vector<Span> locks_;
};

template <typename F>
bool LockedRing::Unlock(const LockedRegion& region, F unlocked) {
  bool ok = true;
  for (auto [ptr, bytes] :
       {std::pair{region.ptr1, region.bytes1}, std::pair{region.ptr2, region.bytes2}}) {
    if (ptr == nullptr) continue;
    uint32_t begin = 0;
    if (Release(ptr, bytes, begin)) {
      unlocked(begin, begin + bytes);
    } else {
      ok = false;
    }
  }
  return ok;
}

}  // namespace quadrion
