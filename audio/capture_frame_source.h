// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where a capture that is not a sound card takes its sound from: a transfer
// already digitised, as the 6-byte 96 kHz frames the chain takes.
#include <cstdint>
#include <string>

namespace quadrion {

class CaptureFrameSource {
 public:
  virtual ~CaptureFrameSource() = default;
  // Up to `count` frames into `bytes`; fewer only at the end, 0 once it is
  // reached. Throws std::runtime_error with a message for the user when the
  // sound cannot be read on.
  virtual int32_t Read(uint8_t* bytes, int32_t count) = 0;
  // The frames in all; -1 when the source does not say.
  virtual int64_t Frames() const = 0;
  // The name the user knows the source by (a file's name).
  virtual std::string Name() const = 0;
  // Whether Seek works, and the next Read from frame `frame` on (false, and
  // the position as it was, where it does not). Throws as Read does.
  virtual bool Seekable() const { return false; }
  virtual bool Seek(int64_t /*frame*/) { return false; }
};

}  // namespace quadrion
