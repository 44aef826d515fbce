// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/pre_gain.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "demod/sample24.h"
#include "settings/number_text.h"

namespace quadrion::offline {

// Finds how far left the input words can be shifted, and counts those a given shift pushes out of
// 32 bits. A peak from PeakMagnitude sets the limit in LargestPreGain, which in turn can cap
// ChosenPreGain; WrapCount tracks its own peak so that WrapWarning can name the largest shift that
// fits.
int32_t LargestPreGain(int32_t peakMagnitude) {
  // Silence would pass the loop's test at every step and come out as 8.
  if (peakMagnitude <= 0) return 0;
  int32_t shift = 0;
  while (shift < 8 && (static_cast<int64_t>(peakMagnitude) << (shift + 1)) <= INT32_MAX) ++shift;
  return shift;
}

int32_t PeakMagnitude(const uint8_t* capture, int32_t frames, int32_t peak) {
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const int32_t w = ReadSample24(capture + 3 * i);
    // INT32_MIN has no positive counterpart in 32 bits, so INT32_MAX stands for its size.
    peak = std::max(peak, w == INT32_MIN ? INT32_MAX : (w < 0 ? -w : w));
  }
  return peak;
}

// A missing balance counts as 0. A larger balance of 200 gives 100, then 50, so shift 2, unless
// `largest` stops it sooner.
int32_t ChosenPreGain(const std::array<std::optional<double>, 2>& balanceAtZero, int32_t largest) {
  double balance = 0;
  for (const auto& b : balanceAtZero) balance = std::max(balance, b.value_or(0.0));
  int32_t shift = 0;
  while (shift < largest && balance / std::ldexp(1.0, shift) > kMaxChosenBalance) ++shift;
  return shift;
}

void WrapCount::Add(const uint8_t* capture, int32_t frames) {
  samples_ += int64_t{frames} * 2;
  // Nothing wraps at shift 0, so the peak stays 0 and WrapWarning returns before reading it.
  if (preGain_ == 0) return;
  for (int32_t i = 0; i < 2 * frames; ++i) {
    const int32_t w = ReadSample24(capture + 3 * i);
    const int64_t shifted = static_cast<int64_t>(w) * (int64_t{1} << preGain_);
    if (shifted > INT32_MAX || shifted < INT32_MIN) ++wrapped_;
    peak_ = std::max(peak_, w == INT32_MIN ? INT32_MAX : (w < 0 ? -w : w));
  }
}

std::string WrapWarning(const WrapCount& count) {
  // This also keeps a count without samples from dividing by zero below.
  if (count.wrapped() == 0) return {};
  return CFormat(
      "warning: pre-gain %d makes %lld of %lld input samples (%.2f%%) wrap around; the "
      "loudest allows pre-gain %d at most",
      count.preGain(), static_cast<long long>(count.wrapped()),
      static_cast<long long>(count.samples()),
      100.0 * static_cast<double>(count.wrapped()) / static_cast<double>(count.samples()),
      LargestPreGain(count.peakMagnitude()));
}

}  // namespace quadrion::offline
