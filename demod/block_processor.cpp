// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/block_processor.h"

#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/half_steps.h"
#include "demod/levels.h"
#include "demod/sample24.h"
#include "demod/separation_ratio.h"
#include "dsp/wrap.h"

namespace quadrion {

// The largest int32 gives 5000, and a level under 429490 gives 0.
int32_t GaugeLevel(int32_t meterLevel) {
  return meterLevel / 429490;
}

std::optional<int32_t> SeparationPosition(int32_t diffLevel, int32_t sumLevel) {
  // With no measurable sum term there is no ratio: leave the position alone.
  return SeparationRatio(diffLevel, sumLevel);
}

// For a full half (48000 samples over both sides) this comes to about a third of the carrier's RMS
// magnitude. A power of 3600 a sample sums to 172800000, which gives 1800, then 900, root 30 and
// position 20. The divisions truncate from left to right, and a shorter block gives a lower
// position because the divisor does not follow the frame count.
int32_t ThresholdPosition(int64_t powerSum) {
  const int64_t m = powerSum / 96000 * 500 / 1000;
  return IntSqrt(Low32(m)) * 2 / 3;
}

bool AudioWithoutCarrier(int64_t inputPower, int64_t powerSum, int32_t frames) {
  // A half of 24000 frames needs an input power of 515400000. An empty block passes this test but
  // fails the strict comparison below, so it reports false.
  if (inputPower < frames * kSoundPresentPerFrame) return false;
  // The left side goes negative when the carrier power lies under its floor, which rightly counts
  // as no carrier. At the smallest accepted input of a full half, the carrier power must stay
  // below 96000 + 515.
  return powerSum - frames * kCarrierFloorPerFrame < inputPower / kInputToCarrier;
}

int64_t InputPower(const uint8_t* capture, int32_t frames, int32_t preGain) {
  int64_t sum = 0;
  for (int32_t i = 0; i < 2 * frames; ++i) {
    // The same wrapping shift and truncation as in the chain, so a pre-gain that overflows is
    // measured as the chain hears it. One square can reach 2^30, hence the 64-bit sum.
    const int64_t x = WrapShl(ReadSample24(capture + i * 3), preGain) >> kWordShift;
    sum += x * x;
  }
  return sum;
}

namespace {

// Takes one snapshot of the controls, so that a scroll bar moved during the block acts from the
// next one. Without positions the settings keep their defaults.
BlockStart BeginBlock(DemodBank& bank, const ControlPositions* p) {
  BlockStart b;
  if (p) {
    b.settings.threshold = p->threshold.load(std::memory_order_relaxed);
    b.settings.preGain = p->preGain.load(std::memory_order_relaxed);
  }
  // The exchange reads and clears in one step: a request is served once, and one made after this
  // point waits for the next block.
  b.sepLRequested = bank.autoSepL.exchange(false);
  b.sepRRequested = bank.autoSepR.exchange(false);
  if (p) {
    b.settings.sepL = p->sepL.load(std::memory_order_relaxed);
    b.settings.sepR = p->sepR.load(std::memory_order_relaxed);
  }
  return b;
}

// inputPower: InputPower of the block, as its chain summed it.
BlockResult EndBlock(DemodBank& bank, const BlockStart& b, const std::array<int32_t, 4>& meter,
                     BlockResult r, const BlockPorts& ports, const uint8_t* capture, int32_t frames,
                     int64_t inputPower) {
  // Completes the result in place, and the sink is called last so that it sees each field filled
  // in.
  if (ports.spectrum && ports.spectrum->enabled.load(std::memory_order_relaxed)) {
    r.carrierSpectrum.emplace();
    ports.spectrum->Compute(capture, frames, *r.carrierSpectrum);
  }
  for (int i = 0; i < 4; ++i) r.gaugeLevels[i] = GaugeLevel(meter[i]);
  // A served request can still leave the position empty, when the levels give no ratio.
  if (b.sepLRequested) r.sepLPosition = SeparationPosition(r.diffLevel[0], r.sumLevel[0]);
  if (b.sepRRequested) r.sepRPosition = SeparationPosition(r.diffLevel[1], r.sumLevel[1]);
  // Unlike the separation requests, this one is taken at the end, so a request made while the
  // block ran is answered from this block's power.
  if (bank.auto30k.exchange(false)) r.thresholdPosition = ThresholdPosition(r.powerSum);
  if (bank.carrierGate.load()) r.lampState = r.carrierSeen;
  r.inputPower = inputPower;
  r.audioWithoutCarrier = AudioWithoutCarrier(r.inputPower, r.powerSum, frames);
  if (ports.results) ports.results->BlockFinished(r);
  return r;
}

}  // namespace

// The requests are already cleared in the bank when this returns, so the BlockStart must reach
// FinishHalf or they are lost.
BlockStart BeginHalf(DemodBank& bank, const ControlPositions* positions) {
  return BeginBlock(bank, positions);
}

BlockResult FinishHalf(DemodBank& bank, const BlockStart& b, const SideTotals (&totals)[2],
                       const BlockPorts& ports, const uint8_t* capture, int32_t frames) {
  BlockResult r;
  std::array<int32_t, 4> meter{};
  for (int ch = 0; ch < 2; ++ch) {
    const SideTotals& t = totals[ch];
    r.powerSum += t.powerSum;
    r.sidePowerSum[ch] = t.powerSum;
    r.carrierSeen |= t.carrierSeen;
    // The meter goes side by side (LF, LR, RF, RR), while a playback frame holds both fronts
    // before both rears.
    meter[2 * ch] = t.front;
    meter[2 * ch + 1] = t.rear;
    r.sumLevel[ch] = t.sum;
    r.diffLevel[ch] = t.diff;
  }
  return EndBlock(bank, b, meter, r, ports, capture, frames,
                  totals[0].inputPower + totals[1].inputPower);
}

BlockResult ProcessHalfPerSample(DemodBank& bank, int /*k*/, const uint8_t* capture,
                                 uint8_t* playback, const BlockPorts& ports, int32_t frames) {
  const BlockStart b = BeginBlock(bank, ports.positions);
  BlockResult r;
  std::array<int32_t, 4> meter{};
  for (int32_t n = 0; n < frames; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      const int32_t w = ReadSample24(capture + n * kCaptureFrameBytes + ch * 3);
      // The bank carries each side's filter and phase state from sample to sample, so frames must
      // be taken in order and once each.
      const SampleResult s = DemodulateSample(bank, ch, n, w, b.settings);
      r.powerSum += s.power;
      r.sidePowerSum[ch] += s.power;
      r.carrierSeen |= s.phaseMeasured;
      WriteSample24(s.front, playback + n * kPlaybackFrameBytes + ch * 3);
      WriteSample24(s.rear, playback + n * kPlaybackFrameBytes + 6 + ch * 3);
      meter[2 * ch] += LevelIncrement(s.front);
      meter[2 * ch + 1] += LevelIncrement(s.rear);
      r.sumLevel[ch] += LevelIncrement(s.sumTerm);
      r.diffLevel[ch] += LevelIncrement(s.diffTerm);
      // Checked at each frame, so logging can start or stop within a block.
      if (ch == 0 && bank.logEnabled.load(std::memory_order_relaxed) && ports.log) {
        ports.log->WriteRecord(
            {s.inSample, s.carrierBand, WrapMul(b.settings.sepL, s.sumTerm), s.diffTerm});
      }
    }
  }
  return EndBlock(bank, b, meter, r, ports, capture, frames,
                  InputPower(capture, frames, b.settings.preGain));
}

// The same bytes, results and records as ProcessHalfPerSample, computed a chunk of
// frames at a time and stage by stage (see chunk_chain.h). One difference:
// carrierGate is read once per chunk (256 frames, under 3 ms of audio) instead of
// once per sample, so a toggle takes effect at the next chunk boundary rather
// than at the next sample.
BlockResult ProcessHalf(DemodBank& bank, int /*k*/, const uint8_t* capture, uint8_t* playback,
                        const BlockPorts& ports, int32_t frames) {
  const BlockStart b = BeginBlock(bank, ports.positions);
  SideTotals totals[2];
  HalfBuffers buffers;
  buffers.capture = capture;
  buffers.playback = playback;
  // The totals must be complete for both sides before FinishHalf merges them; they already carry
  // the input power, which saves a second pass over the capture.
  RunHalfSides(bank.kernels(), bank, 0, 2, buffers, frames, b.settings, ports.log, totals);
  return FinishHalf(bank, b, totals, ports, capture, frames);
}

}  // namespace quadrion
