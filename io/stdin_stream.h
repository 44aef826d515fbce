// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Standard input as libsndfile's virtual I/O: a pipe cannot seek, but a
// reader that looks at the first bytes to tell the format and then goes back
// to the start (as the FLAC reader does) finds them kept here.
#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace quadrion::io {

class StdinStream {
 public:
  explicit StdinStream(int fd) : fd_(fd) {}
  SF_VIRTUAL_IO* io();
  // Copies kept bytes of the start without reading more; returns how many.
  int64_t ReadKept(int64_t offset, uint8_t* to, int64_t count) const;

 private:
  sf_count_t Read(void* to, sf_count_t count);
  sf_count_t Seek(sf_count_t offset, int whence);

  int fd_;
  std::vector<uint8_t> start_;  // the first bytes, kept for a look back
  sf_count_t position_ = 0;
  sf_count_t received_ = 0;  // bytes read from the pipe
};

}  // namespace quadrion::io
