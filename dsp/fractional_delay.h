// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A delay of a fraction of a sample, as a fixed-point windowed-sinc FIR.
//
// Why an FIR: its arithmetic is exact and stateless beyond the last N inputs
// (no recursion, so no limit cycles or growing state in fixed point), and a
// windowed sinc keeps both the magnitude and the delay flat across the audio
// band for every fraction. An all-pass would keep the magnitude exactly flat
// but lets its delay drift with frequency; a Farrow structure pays for a delay
// that can change while running, which this path does not need.
//
// The filter has N taps (even) and delays by N/2 - 1 + fraction samples: the
// whole part of that, its bulk delay, is taken off the delay line that it
// follows (see SplitSumDelay).
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/simd_level.h"

namespace quadrion {

// Taps of the fractional filter where the delay line leaves room for them.
inline constexpr int kFractionalTaps = 32;

// A sum-path delay D split into a delay line and a fractional filter.
struct DelaySplit {
  int32_t line = 0;     // whole samples of the delay line
  int taps = 0;         // 0: no fractional filter (D is whole)
  double fraction = 0;  // 0 < fraction < 1 when taps > 0
};

// D from 0 to 200 samples. A whole D is the plain delay line of D. Otherwise
// the filter takes kFractionalTaps where D allows (bulk delay 15), fewer for
// small D, and the line takes the rest.
DelaySplit SplitSumDelay(double d);

// The Q16 taps of a delay by taps/2 - 1 + fraction: a Kaiser-windowed sinc,
// rounded to nearest, with the rounding remainder put on the largest tap so that
// the gain at 0 Hz is exactly 1 (65536).
std::vector<int32_t> FractionalDelayTaps(int taps, double fraction);

// The block version runs the loop compiled for the level given at construction.
class FractionalDelay {
 public:
  FractionalDelay(int taps, double fraction, SimdLevel level = CpuSimdLevel());
  FractionalDelay(const FractionalDelay&) = delete;
  FractionalDelay& operator=(const FractionalDelay&) = delete;

  // One input value, any 32-bit word; the 64-bit dot product >> 16, low 32 bits.
  int32_t process(int32_t x);
  // Same as calling process() for in[0..count-1]; in and out may alias.
  void processBlock(const int32_t* in, int32_t* out, int count);
  // Back to the state of construction: every input of the past 0.
  void Reset();

  int taps() const { return taps_; }
  const std::vector<int32_t>& coefficients() const { return coef_; }

  using BlockFn = void (*)(const int32_t* x, const int32_t* coef, int taps, int32_t* out,
                           int count);

 private:
  std::vector<int32_t> coef_;
  BlockFn block_;
  // The ring stored twice over, as fir does: the newest N inputs are contiguous.
  std::unique_ptr<int32_t[]> buffer_;
  int taps_;
  int index_ = 0;
};

}  // namespace quadrion
