// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sliding-shelf compressor of a record's difference signal, in double
// precision (dsp/difference_model.h gives the model; dsp/shelf_expander.h is
// the chain's complement, whose arithmetic mirrors this step for step).
namespace quadrion::offline {

class ShelfCompressor {
 public:
  // reference: the input level that is 0 dB re reference (peak), in the
  // input's units; attack and release in ms.
  ShelfCompressor(double reference, double attackMs, double releaseMs, double rate);
  double Process(double x);

 private:
  double reference_, cornerTerm_, sideGain_, attack_, release_;
  double x1_ = 0, s1_ = 0, envelope_ = 0;
};

}  // namespace quadrion::offline
