// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The difference path's de-emphasis for a record cut with frequency modulation
// below a transition frequency and phase modulation above it: the single pole
// 1 / (1 + s tau), tau = 1 / (2 pi f_t), with 0 Hz gain kTransitionGain.
//
// A discriminator that differences the sampled carrier phase sees such a cut
// as a (x[n] + x[n-1]) / 2 + rate tau (x[n] - x[n-1]) for a difference signal
// x: its frequency part averaged over the sample step, its phase part
// differenced, both centred half a sample back. The de-emphasis is the
// bilinear transform of the single pole, (1 - p) (1 + z^-1) / 2 / (1 - p z^-1)
// with p = (2 rate tau - 1) / (2 rate tau + 1): it takes out the cut's pole
// exactly and keeps the half sample, so that the difference comes out as the
// playback curve's does, (x[n] + x[n-1]) / 2, with the same group delay: the
// sum path's aligned delay is the same for both models.
//
// Fixed point: the input is the discriminator's low-pass output (phase units a
// sample, scaled by 65536), the state keeps those 16 fraction bits in 64 bits,
// the output keeps 12 (kTransitionOutBits), so that a full-scale difference
// (about 1536 phase units a sample, 12288 out) leaves 30 dB of headroom.
#include <cstdint>

#include "dsp/simd_level.h"

namespace quadrion {

inline constexpr int kTransitionCoefBits = 28;
inline constexpr int kTransitionOutBits = 12;

struct TransitionCoefs {
  int64_t gain = 0;  // kTransitionGain * (1 - p) / 2, Q28
  int64_t pole = 0;  // p, Q28
};

// Rounded to nearest; `transitionHz` above 0 and below rate / 2.
TransitionCoefs DesignTransition(double transitionHz, double rate);

// The state: the last output, 16 fraction bits, and the last input.
struct TransitionState {
  int64_t y = 0;
  int32_t u = 0;
};

// One step: y = (gain (u + u1) + pole y1) >> 28 in 64 bits (wrapping), out =
// low 32 bits of y >> 4.
using TransitionBlockFn = void (*)(const TransitionCoefs& c, TransitionState& state,
                                   const int32_t* in, int32_t* out, int count);
TransitionBlockFn TransitionBlockAt(SimdLevel level);

class TransitionDeemphasis {
 public:
  explicit TransitionDeemphasis(const TransitionCoefs& coefs, SimdLevel level = CpuSimdLevel());
  // The plain one-sample version, which the block kernels match bit for bit.
  int32_t process(int32_t u);
  // in and out may be the same array.
  void processBlock(const int32_t* in, int32_t* out, int count) {
    block_(coefs_, state_, in, out, count);
  }
  const TransitionCoefs& coefs() const { return coefs_; }
  // Back to the state of construction.
  void Reset() { state_ = {}; }

 private:
  TransitionCoefs coefs_;
  TransitionState state_;
  TransitionBlockFn block_;
};

}  // namespace quadrion
