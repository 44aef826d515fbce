// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The threshold's pass: the chain's carrier path alone (pre-gain, carrier
// band-pass, mixing with the oscillator, the I and Q low-passes, their power
// and the gate), without the phase, the paths or the matrix. It gives the
// measures of a half that the carrier power makes, the same numbers as the
// whole chain's half at the same settings.
#include <cstdint>

#include "demod/block_processor.h"
#include "demod/chain_options.h"
#include "demod/chunk_chain.h"

namespace quadrion::offline {

class CarrierPowerPass {
 public:
  // The pre-gain and threshold of `settings`, the carrier path of `chain`,
  // the gate on or off, the filters' kernels at `level`.
  CarrierPowerPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                   SimdLevel level = CpuSimdLevel());

  // Side `side`'s (0 left, 1 right) share of a half of `frames` capture frames
  // (6 bytes each). The sides keep apart: the two may run at once.
  void RunSide(int side, const uint8_t* capture, int32_t frames);
  // The half's measures once both sides ran it: of ProcessHalf's BlockResult
  // powerSum, sidePowerSum, inputPower, carrierSeen, audioWithoutCarrier and
  // lampState; the levels and gauges stay 0.
  BlockResult FinishHalf(int32_t frames);
  // Both sides, then FinishHalf.
  BlockResult Run(const uint8_t* capture, int32_t frames);

 private:
  DemodBank bank_;  // its carrier path's filters and oscillator
  BlockSettings settings_;
  bool gate_;
  SideTotals totals_[2];
};

}  // namespace quadrion::offline
