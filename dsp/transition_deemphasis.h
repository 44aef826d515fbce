// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The difference path's de-emphasis for a record cut with frequency modulation
// below a transition frequency and phase modulation above it: the single pole
// 1 / (1 + s tau), tau = 1 / (2 pi f_t), with 0 Hz gain kTransitionGain.
//
// A discriminator that differences the sampled carrier phase sees such a cut
// as a (x[n] + x[n-1]) / 2 + rate tau (x[n] - x[n-1]) for a difference signal
// x: its frequency part averaged over the sample step, its phase part
// differenced. One real pole at p = (2 rate tau - 1) / (2 rate tau + 1) with
// gain 1 - p is its exact inverse (the bilinear transform's pole, without its
// zero at half the rate, which the averaging already put there).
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
  int64_t gain = 0;  // kTransitionGain * (1 - p), Q28
  int64_t pole = 0;  // p, Q28
};

// Rounded to nearest; `transitionHz` above 0 and below rate / 2.
TransitionCoefs DesignTransition(double transitionHz, double rate);

// One step: y = (gain u + pole y1) >> 28 in 64 bits (wrapping), out = low 32
// bits of y >> 4.
using TransitionBlockFn = void (*)(const TransitionCoefs& c, int64_t& y, const int32_t* in,
                                   int32_t* out, int count);
TransitionBlockFn TransitionBlockAt(SimdLevel level);

class TransitionDeemphasis {
 public:
  explicit TransitionDeemphasis(const TransitionCoefs& coefs, SimdLevel level = CpuSimdLevel());
  // The plain one-sample version, which the block kernels match bit for bit.
  int32_t process(int32_t u);
  // in and out may be the same array.
  void processBlock(const int32_t* in, int32_t* out, int count) { block_(coefs_, y_, in, out, count); }
  const TransitionCoefs& coefs() const { return coefs_; }

 private:
  TransitionCoefs coefs_;
  int64_t y_ = 0;
  TransitionBlockFn block_;
};

}  // namespace quadrion
