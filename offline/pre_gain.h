// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pre-gain shift and the samples it makes wrap around: the chain shifts
// each 32-bit word left by it, as the window does, without clipping.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quadrion::offline {

// The largest shift, 0 to 8, that keeps a word of this magnitude from wrapping.
int32_t LargestPreGain(int32_t peakMagnitude);
// The largest |word| of a run of capture frames (6 bytes each), or `peak` if larger.
int32_t PeakMagnitude(const uint8_t* capture, int32_t frames, int32_t peak);

// The pre-gain scales the sum path alone (the carrier's phase keeps no level),
// so a side's balance at shift g is its balance at 0 over 2^g, and the
// separation that nulls it comes in whole steps on that scale: each shift
// halves the separation's resolution. A record at its nominal level balances
// near 50 at shift 0; a quiet transfer's balance passes the scroll bar's 100.
// A measurement picks the smallest shift that brings the larger balance to
// kMaxChosenBalance (room for a record's few per cent of speed and level),
// within what the input's peaks allow: the separations inside their range
// with the finest steps, and a quiet transfer's low bits brought into the chain.
inline constexpr double kMaxChosenBalance = 90.0;
int32_t ChosenPreGain(const std::array<std::optional<double>, 2>& balanceAtZero, int32_t largest);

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
