// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/rate_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "io/error.h"

namespace quadrion::io {
namespace {
// Passes interleaved words through a soxr stream as doubles and turns the results back into 24-bit
// words. Process and Flush both go through Run; Flush hands it a null input, which tells soxr that
// the signal has ended, so Clear must come before a new signal. The filter's state stays in soxr_
// between calls, so the blocks of one signal must arrive in order. The clip count is not reset by
// Clear.
constexpr double kWordScale = 2147483648.0;  // a word's full scale
constexpr double kSampleScale = 8388608.0;   // 24 bits
constexpr size_t kChunkFrames = 8192;        // output room per call of soxr
}  // namespace

RateConverter::RateConverter(double inRate, double outRate, int channels)
    : ratio_(outRate / inRate), channels_(channels) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, 0);
  // One thread: the same bytes on every machine, and the chain's own core left alone.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &quality,
                      &runtime);
  if (!soxr_) {
    throw Failure(std::string("cannot convert the sample rate: ") + (error ? error : "libsoxr"));
  }
  // Room is counted in samples here: 8192 frames of 2 channels take 16384 doubles.
  out_.resize(kChunkFrames * static_cast<size_t>(channels));
}

RateConverter::~RateConverter() {
  soxr_delete(soxr_);
}

int64_t RateConverter::OutputFrames(int64_t frames) const {
  // Rounds to the nearest frame, halves upward: 3 frames from 96000 to 48000 Hz are 1.5, which
  // gives 2.
  return std::llround(static_cast<double>(frames) * ratio_);
}

void RateConverter::Run(const double* in, size_t frames, std::vector<int32_t>& out) {
  size_t taken = 0;
  do {
    size_t used = 0, made = 0;
    const soxr_error_t error =
        soxr_process(soxr_, in ? in + taken * channels_ : nullptr, frames - taken, &used,
                     out_.data(), kChunkFrames, &made);
    if (error) throw Failure(std::string("cannot convert the sample rate: ") + error);
    taken += used;
    for (size_t i = 0; i < made * static_cast<size_t>(channels_); ++i) {
      double s = std::nearbyint(out_[i] * kSampleScale);
      // The range is uneven: -1.0 becomes -8388608 and fits, while 1.0 becomes 8388608 and is
      // clipped to 8388607.
      if (s > kSampleScale - 1 || s < -kSampleScale) {
        ++clipped_;
        s = std::clamp(s, -kSampleScale, kSampleScale - 1);
      }
      // Shifted as unsigned, since a left shift of a negative signed value is undefined before
      // C++20. A sample of 0.5 is 4194304 and ends as 0x40000000.
      out.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s)) << 8));
    }
    // Input left over means the output room was full: go round again.
    if (in == nullptr || (taken == frames && made < kChunkFrames)) break;
  } while (true);
}

void RateConverter::Process(const int32_t* words, int32_t frames, std::vector<int32_t>& out) {
  in_.resize(static_cast<size_t>(frames) * channels_);
  for (size_t i = 0; i < in_.size(); ++i) in_[i] = words[i] / kWordScale;
  Run(in_.data(), static_cast<size_t>(frames), out);
}

// Run makes a single soxr call on null input, so one Flush appends at most 8192 frames; callers
// repeat it until it returns false.
bool RateConverter::Flush(std::vector<int32_t>& out) {
  const size_t before = out.size();
  Run(nullptr, 0, out);
  return out.size() > before;
}

void RateConverter::Clear() {
  soxr_clear(soxr_);
}

}  // namespace quadrion::io
