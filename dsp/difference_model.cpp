// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/difference_model.h"

#include <cmath>
#include <numbers>

namespace quadrion {

// Converts the compressor's dB, Hz and ms figures into gains and per-sample terms, without state.
double ShelfSideGain() {
  return std::pow(10.0, kShelfBoostDb / 20.0) - 1.0;
}

double ShelfCornerTerm(double rate) {
  return std::numbers::pi * kShelfCornerHz / rate;
}

double EnvelopeWeight(double ms, double rate) {
  // expm1 keeps digits that 1 - exp loses near 0: 100 ms at 96 kHz gives about 1/9600.
  return -std::expm1(-1.0 / (rate * ms / 1000.0));
}

double PhaseUnitsPerSample(double hz, double rate) {
  return hz * 65536.0 / rate;
}

}  // namespace quadrion
