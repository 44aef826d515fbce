// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A transfer as the chain takes it: 96 kHz capture frames. A file at 96 kHz is
// read as it is; one at any other rate is converted as it streams. A transfer
// played at another speed (half speed: 0.5) is read as if its rate were the
// file's divided by the speed, which restores the record's own time scale.
// The conversion is libsoxr's, in floating point before the chain's integer
// input (the same bits for the same input and library).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/rate_converter.h"
#include "io/sound_io.h"

namespace quadrion::io {

// Conditioning of the capture frames as they are read (before the chain and
// before any kept start), restarted at every seek.
class CaptureFilter {
 public:
  virtual ~CaptureFilter() = default;
  virtual void Apply(uint8_t* bytes, int32_t frames) = 0;
  virtual void Reset() = 0;
};

class TransferSource {
 public:
  explicit TransferSource(InputFile& in, double speed = 1.0);

  bool converted() const { return converter_ != nullptr; }
  int32_t inputRate() const { return in_.sampleRate(); }
  double speed() const { return speed_; }
  // `filter` (which must outlive the source, or be removed first) conditions
  // every frame read from here on; null removes it.
  void SetFilter(CaptureFilter* filter) { filter_ = filter; }
  const std::string& path() const { return in_.path(); }
  bool lengthKnown() const { return in_.lengthKnown(); }
  bool seekable() const { return in_.seekable(); }
  bool truncated() const { return in_.truncatedFrom() >= 0; }
  // In 96 kHz frames; -1 while unknown.
  int64_t frames() const;
  int64_t MeasureLength(const RunHooks& hooks = {});

  // Keeps the first `frames` read in memory, so that a Seek back into them
  // needs no seek of the input (a stream on standard input has none).
  void KeepStart(int64_t frames) { keepLimit_ = frames; }

  // Up to `count` 6-byte capture frames; 0 at the end.
  int32_t ReadCapture(uint8_t* bytes, int32_t count);
  // To a 96 kHz frame. A converted transfer restarts the filter at the nearest
  // input frame, so only a seek to 0 gives the same frames as the first pass.
  void Seek(int64_t frame);

 private:
  bool Refill();
  int32_t ReadFresh(uint8_t* bytes, int32_t count);
  void SeekFresh(int64_t frame);

  InputFile& in_;
  double speed_;
  double rate_;  // the rate the input is read at: the file's divided by the speed
  CaptureFilter* filter_ = nullptr;
  std::unique_ptr<RateConverter> converter_;
  std::vector<int32_t> inWords_;
  std::vector<int32_t> ready_;  // converted frames not yet read
  size_t readyFrom_ = 0;        // in frames
  bool inputEnded_ = false;
  bool drained_ = false;
  int64_t position_ = 0;  // of the converter's output
  int64_t keepLimit_ = 0;
  std::vector<uint8_t> kept_;  // the first frames read, as capture bytes
  int64_t readAt_ = 0;         // the next frame ReadCapture gives
};

}  // namespace quadrion::io
