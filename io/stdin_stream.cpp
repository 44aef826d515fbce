// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/stdin_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quadrion::io {
namespace {
constexpr sf_count_t kKeptBytes = 1 << 20;  // far more than any header
}  // namespace

sf_count_t StdinStream::Read(void* to, sf_count_t count) {
  auto* bytes = static_cast<uint8_t*>(to);
  if (position_ > received_) {
    // A reader that skipped ahead: within the kept start the bytes are read
    // and kept; past it (a look beyond the sound data for chunks that follow
    // it) a stream has nothing to give.
    if (position_ > kKeptBytes) return 0;
    uint8_t scrap[4096];
    const sf_count_t target = position_;
    position_ = received_;
    while (received_ < target) {
      if (Read(scrap, std::min<sf_count_t>(sizeof scrap, target - received_)) <= 0) return 0;
    }
  }
  sf_count_t done = 0;
  if (position_ < received_) {
    // Back within what was received: only the kept start can be given again.
    const auto kept = static_cast<sf_count_t>(start_.size());
    if (position_ >= kept) return 0;
    done = std::min(count, kept - position_);
    std::memcpy(bytes, start_.data() + position_, static_cast<size_t>(done));
    // Past the kept start the pipe has moved on: what followed it is gone.
    if (done == count || kept < received_) {
      position_ += done;
      return done;
    }
  }
  while (done < count) {
    const ssize_t n = read(fd_, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) break;
    if (n <= 0) break;
    if (received_ < kKeptBytes) {
      const auto keep = static_cast<size_t>(std::min<sf_count_t>(n, kKeptBytes - received_));
      start_.insert(start_.end(), bytes + done, bytes + done + keep);
    }
    received_ += n;
    done += n;
  }
  position_ += done;
  return done;
}

sf_count_t StdinStream::Seek(sf_count_t offset, int whence) {
  const sf_count_t target = whence == SEEK_SET   ? offset
                            : whence == SEEK_CUR ? position_ + offset
                                                 : -1;
  // Behind the kept start nothing can be read again.
  if (target < 0 || (target < received_ && target >= static_cast<sf_count_t>(start_.size()))) {
    return -1;
  }
  // Ahead: taken up by the next read.
  position_ = target;
  return position_;
}

int64_t StdinStream::ReadKept(int64_t offset, uint8_t* to, int64_t count) const {
  const auto kept = static_cast<int64_t>(start_.size());
  if (offset < 0 || offset >= kept || count <= 0) return 0;
  const int64_t n = std::min(count, kept - offset);
  std::memcpy(to, start_.data() + offset, static_cast<size_t>(n));
  return n;
}

SF_VIRTUAL_IO* StdinStream::io() {
  static SF_VIRTUAL_IO io = {
      [](void*) -> sf_count_t { return SF_COUNT_MAX; },
      [](sf_count_t offset, int whence, void* s) {
        return static_cast<StdinStream*>(s)->Seek(offset, whence);
      },
      [](void* to, sf_count_t count, void* s) {
        return static_cast<StdinStream*>(s)->Read(to, count);
      },
      [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
      [](void* s) -> sf_count_t { return static_cast<StdinStream*>(s)->position_; },
  };
  return &io;
}

}  // namespace quadrion::io
