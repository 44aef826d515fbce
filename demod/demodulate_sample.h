// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>

#include "demod/demod_bank.h"

namespace quadrion {

// The range of a control's positions, both ends included.
struct ControlRange {
  int32_t min = 0;
  int32_t max = 0;
  bool Contains(int32_t v) const { return v >= min && v <= max; }
};
// lev30k; levgain; levsepL and levsepR: the scroll bars, and every other road
// to the positions (settings file, command line, offline options).
inline constexpr ControlRange kThresholdRange{0, 100};
inline constexpr ControlRange kPreGainRange{0, 8};
inline constexpr ControlRange kSeparationRange{0, 100};

// The control positions a block reads once at its start.
struct BlockSettings {
  int32_t threshold = 0;  // lev30k, kThresholdRange
  int32_t preGain = 0;    // levgain, kPreGainRange
  int32_t sepL = 0;       // levsepL, kSeparationRange
  int32_t sepR = 0;       // levsepR, kSeparationRange
};

// What one sample of one side gives.
struct SampleResult {
  int32_t inSample = 0;     // input after the pre-gain shift, 16-bit domain
  int32_t carrierBand = 0;  // band-pass output >> 16
  int32_t power = 0;        // (I >> 16)^2 + (Q >> 16)^2
  bool phaseMeasured = false;
  int32_t sumTerm = 0;   // delayed sum path >> 5
  int32_t diffTerm = 0;  // difference path, a 16-bit value << 16
  int32_t front = 0;
  int32_t rear = 0;
};

// Carrier phase of (I, Q) in units of 65536 a turn, converted exactly as the
// chain defines it: float I and Q, double atan2(I, Q), float angle, * 32768 / pi
// in double, truncated.
int32_t PhaseOfIQ(int32_t i, int32_t q);

// Wraps a phase step into -32768..32768.
inline int32_t WrapPhaseStep(int32_t d) {
  if (d > 32768) d -= 65536;
  if (d < -32768) d += 65536;
  return d;
}

// One captured word w (sample in bits 8..31) of side ch at frame n of its block.
SampleResult DemodulateSample(DemodBank& bank, int ch, int32_t n, int32_t w,
                              const BlockSettings& s);

}  // namespace quadrion
