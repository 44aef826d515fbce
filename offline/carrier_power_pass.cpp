// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/carrier_power_pass.h"

#include <algorithm>
#include <span>

#include "demod/chain_shifts.h"
#include "demod/sample24.h"
#include "dsp/wrap.h"

namespace quadrion::offline {

CarrierPowerPass::CarrierPowerPass(const BlockSettings& settings, const ChainOptions& chain,
                                   bool gate, SimdLevel level)
    : bank_(chain, level), settings_(settings), gate_(gate) {
  bank_.carrierGate = gate;
}

// The chain's carrier path over a half, chunk by chunk as the chain runs it
// (demod/chunk_chain.cpp FrontStages): the same filters over the same inputs.
void CarrierPowerPass::RunSide(int side, const uint8_t* capture, int32_t frames) {
  SideChain& ch = bank_.channel(side);
  SideTotals t;
  const int32_t threshold2 = WrapMul(settings_.threshold, settings_.threshold);
  const int32_t period = bank_.oscPeriod;
  int32_t in[kChunkFrames], band[kChunkFrames], i[kChunkFrames], q[kChunkFrames];
  for (int32_t n0 = 0; n0 < frames; n0 += kChunkFrames) {
    const int count = static_cast<int>(std::min<int32_t>(kChunkFrames, frames - n0));
    const auto len = static_cast<size_t>(count);
    // Samples are three packed bytes, so the right side starts 3 bytes into each frame.
    const uint8_t* src = capture + static_cast<int64_t>(n0) * kCaptureFrameBytes + side * 3;
    int64_t inputPower = 0;
    for (int n = 0; n < count; ++n) {
      in[n] = WrapShl(ReadSample24(src + n * kCaptureFrameBytes), settings_.preGain) >> kWordShift;
      inputPower += int64_t{in[n]} * in[n];
    }
    t.inputPower += inputPower;
    ch.bpf30k.Process(std::span(in, len), std::span(band, len));
    // The mixing: oscillator entry k of frame n0 + n of the half, as the chain takes it.
    int32_t k = n0 % period;
    // k starts from the frame's place in the half, so each half begins at oscillator entry 0; the
    // wrap in the loop saves a division per frame.
    for (int n = 0; n < count; ++n) {
      const int32_t carrierBand = band[n] >> kWordShift;
      i[n] = WrapMul(bank_.oscCos[k], carrierBand) >> kWordShift;
      q[n] = WrapMul(bank_.oscSin[k], carrierBand) >> kWordShift;
      k = k + 1 == period ? 0 : k + 1;
    }
    // The buffers are reused: band now takes the filtered I, and i the filtered Q. The order
    // matters, since filtering Q first would overwrite i before this call has read it.
    ch.lpfI.Process(std::span(i, len), std::span(band, len));
    ch.lpfQ.Process(std::span(q, len), std::span(i, len));
    int64_t powerSum = 0;
    int measured = 0;
    for (int n = 0; n < count; ++n) {
      const int32_t i16 = band[n] >> kWordShift;
      const int32_t q16 = i[n] >> kWordShift;
      const int32_t power = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));
      powerSum += power;
      measured += power > threshold2;
    }
    t.powerSum += powerSum;
    t.carrierSeen |= gate_ && measured != 0;
  }
  totals_[side] = t;
}

BlockResult CarrierPowerPass::FinishHalf(int32_t frames) {
  BlockResult r;
  for (int side = 0; side < 2; ++side) {
    r.powerSum += totals_[side].powerSum;
    r.sidePowerSum[side] = totals_[side].powerSum;
    r.carrierSeen |= totals_[side].carrierSeen;
  }
  // Without the gate carrierSeen stays unset by RunSide(), so the lamp is left at the result's
  // default.
  if (gate_) r.lampState = r.carrierSeen;
  r.inputPower = totals_[0].inputPower + totals_[1].inputPower;
  r.audioWithoutCarrier = AudioWithoutCarrier(r.inputPower, r.powerSum, frames);
  totals_[0] = totals_[1] = SideTotals{};
  return r;
}

BlockResult CarrierPowerPass::Run(const uint8_t* capture, int32_t frames) {
  RunSide(0, capture, frames);
  RunSide(1, capture, frames);
  return FinishHalf(frames);
}

}  // namespace quadrion::offline
