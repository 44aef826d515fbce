// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/transfer_source.h"

#include <algorithm>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion::io {
namespace {
constexpr int32_t kReadFrames = 8192;
}  // namespace

// The comparison uses the rate after the speed is applied: a 96 kHz file at speed 0.5 counts as
// 192 kHz and is converted, while a 48 kHz file at 0.5 comes to exactly 96 kHz and is read as it
// is.
TransferSource::TransferSource(InputFile& in, double speed)
    : in_(in), speed_(speed), rate_(in.sampleRate() / speed) {
  if (rate_ != kSampleRate) {
    converter_ = std::make_unique<RateConverter>(rate_, kSampleRate, 2);
    inWords_.resize(static_cast<size_t>(kReadFrames) * 2);
  }
}

int64_t TransferSource::frames() const {
  if (!converter_ || !in_.lengthKnown()) return in_.frames();
  return converter_->OutputFrames(in_.frames());
}

int64_t TransferSource::MeasureLength(const RunHooks& hooks) {
  in_.MeasureLength(hooks);
  return frames();
}

// Drops the frames already handed out, then reads input until some come out. Once the input has
// ended, it flushes the converter until nothing is left. False means that no frame will follow
// without a seek.
bool TransferSource::Refill() {
  ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(readyFrom_ * 2));
  readyFrom_ = 0;
  const size_t before = ready_.size();
  // The filter's latency may take several reads before the first frames come out.
  while (ready_.size() == before && !drained_) {
    if (!inputEnded_) {
      const int32_t got = in_.Read(inWords_.data(), kReadFrames);
      if (got > 0) {
        converter_->Process(inWords_.data(), got, ready_);
      } else {
        inputEnded_ = true;
      }
    } else if (!converter_->Flush(ready_)) {
      drained_ = true;
    }
  }
  return ready_.size() > before;
}

// May give fewer than `count` frames before the end, as one call does not cross from the kept
// start into fresh input. Kept bytes were stored after the filter, so it is not applied to them
// again.
int32_t TransferSource::ReadCapture(uint8_t* bytes, int32_t count) {
  const auto kept = static_cast<int64_t>(kept_.size() / kCaptureFrameBytes);
  if (readAt_ < kept) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, kept - readAt_));
    std::copy_n(kept_.begin() + readAt_ * kCaptureFrameBytes, n * kCaptureFrameBytes, bytes);
    readAt_ += n;
    return n;
  }
  const int32_t n = ReadFresh(bytes, count);
  if (filter_) filter_->Apply(bytes, n);
  if (readAt_ < keepLimit_) {
    // Only the part below the limit is stored: with a limit of 1000, a read of 300 frames at 900
    // keeps 100.
    const auto keep = static_cast<int32_t>(std::min<int64_t>(n, keepLimit_ - readAt_));
    kept_.insert(kept_.end(), bytes, bytes + keep * kCaptureFrameBytes);
  }
  readAt_ += n;
  return n;
}

int32_t TransferSource::ReadFresh(uint8_t* bytes, int32_t count) {
  if (!converter_) return in_.ReadCapture(bytes, count);
  const int64_t total = frames();
  int32_t made = 0;
  while (made < count && (total < 0 || position_ < total)) {
    if (readyFrom_ * 2 == ready_.size() && !Refill()) {
      // The filter gave a frame less than the rates promise: a silent one.
      if (total < 0) break;
      std::fill_n(bytes + kCaptureFrameBytes * made, kCaptureFrameBytes, uint8_t{0});
      ++made;
      ++position_;
      continue;
    }
    // The cap at `total` drops frames the converter gives beyond the promised length, so the count
    // read matches frames().
    const auto n = static_cast<int32_t>(
        std::min<int64_t>({count - made, static_cast<int64_t>(ready_.size() / 2 - readyFrom_),
                           total < 0 ? INT64_MAX : total - position_}));
    for (int32_t i = 0; i < 2 * n; ++i) {
      WriteSample24(ready_[readyFrom_ * 2 + i], bytes + kCaptureFrameBytes * made + 3 * i);
    }
    readyFrom_ += n;
    made += n;
    position_ += n;
  }
  return made;
}

void TransferSource::Seek(int64_t frame) {
  const auto kept = static_cast<int64_t>(kept_.size() / kCaptureFrameBytes);
  // Within the kept start, when nothing beyond it has been read.
  if (frame <= kept && readAt_ <= kept) {
    readAt_ = frame;
    return;
  }
  // After a jump kept_ would no longer run from frame 0 without a gap, so it is dropped and
  // keeping stays off until KeepStart is called again.
  kept_.clear();
  keepLimit_ = 0;
  SeekFresh(frame);
  if (filter_) filter_->Reset();
  readAt_ = frame;
}

void TransferSource::SeekFresh(int64_t frame) {
  if (!converter_) {
    in_.Seek(frame);
    return;
  }
  if (frame == position_) return;
  // Maps the output frame to the input's rate and rounds down: at 44.1 kHz, frame 96000 becomes
  // input frame 44100. What the converter and ready_ still hold belongs to the old place and must
  // go.
  in_.Seek(static_cast<int64_t>(static_cast<double>(frame) * rate_ / kSampleRate));
  converter_->Clear();
  ready_.clear();
  readyFrom_ = 0;
  inputEnded_ = drained_ = false;
  position_ = frame;
}

}  // namespace quadrion::io
