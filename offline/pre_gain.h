// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pre-gain shift and the samples it makes wrap around: the chain shifts
// each 32-bit word left by it, as the window does, without clipping.
#include <cstdint>
#include <string>

namespace quadrion::offline {

// The largest shift, 0 to 8, that keeps a word of this magnitude from wrapping.
int32_t LargestPreGain(int32_t peakMagnitude);

// What a shift does to a run of capture frames (6 bytes each).
class WrapCount {
 public:
  explicit WrapCount(int32_t preGain) : preGain_(preGain) {}
  void Add(const uint8_t* capture, int32_t frames);
  int64_t wrapped() const { return wrapped_; }
  int64_t samples() const { return samples_; }
  int32_t peakMagnitude() const { return peak_; }
  int32_t preGain() const { return preGain_; }

 private:
  int32_t preGain_;
  int64_t wrapped_ = 0;
  int64_t samples_ = 0;
  int32_t peak_ = 0;
};

// The warning for samples that wrapped; empty when none did.
std::string WrapWarning(const WrapCount& count);

}  // namespace quadrion::offline
