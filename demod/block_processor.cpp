// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/block_processor.h"

#include "demod/chain_decoder.h"
#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/levels.h"
#include "demod/sample24.h"
#include "demod/separation_ratio.h"
#include "demod/window_requests.h"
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

BlockResult ProcessHalfPerSample(DemodBank& bank, int /*k*/, const uint8_t* capture,
                                 uint8_t* playback, const BlockPorts& ports, int32_t frames) {
  const HalfRequests taken = TakeHalfRequests(bank, ports.positions);
  const BlockSettings& settings = taken.settings;
  SideTotals totals[2];
  std::array<int64_t, 2> clippedBefore[2];
  for (int ch = 0; ch < 2; ++ch) clippedBefore[ch] = bank.channel(ch).clipped;
  for (int32_t n = 0; n < frames; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      const int32_t w = ReadSample24(capture + n * kCaptureFrameBytes + ch * 3);
      const SampleResult s = DemodulateSample(bank, ch, n, w, settings);
      SideTotals& t = totals[ch];
      t.powerSum += s.power;
      t.carrierSeen |= s.phaseMeasured;
      WriteSample24(s.front, playback + n * kPlaybackFrameBytes + ch * 3);
      WriteSample24(s.rear, playback + n * kPlaybackFrameBytes + 6 + ch * 3);
      t.front += LevelIncrement(s.front);
      t.rear += LevelIncrement(s.rear);
      t.sum += LevelIncrement(s.sumTerm);
      t.diff += LevelIncrement(s.diffTerm);
      if (ch == 0 && bank.logEnabled.load(std::memory_order_relaxed) && ports.log) {
        ports.log->WriteRecord(
            {s.inSample, s.carrierBand, WrapMul(settings.sepL, s.sumTerm), s.diffTerm});
      }
    }
  }
  // InputPower of the whole half, as a block takes it in.
  totals[0].inputPower = InputPower(capture, frames, settings.preGain);
  HalfResult measured = HalfMeasurements(totals, frames);
  for (int ch = 0; ch < 2; ++ch) {
    for (int j = 0; j < 2; ++j) {
      measured.clipped[2 * ch + j] = bank.channel(ch).clipped[j] - clippedBefore[ch][j];
    }
  }
  return ServeHalfRequests(bank, taken, measured, ports, capture, frames);
}

BlockResult ProcessHalfWith(HalfDecoder& decoder, DemodBank& bank, int /*k*/,
                            const uint8_t* capture, uint8_t* playback, const BlockPorts& ports,
                            int32_t frames) {
  const HalfRequests taken = TakeHalfRequests(bank, ports.positions);
  const HalfResult measured =
      decoder.DecodeFrames(capture, playback, frames, taken.settings, ports.log);
  return ServeHalfRequests(bank, taken, measured, ports, capture, frames);
}

// The same bytes, results and records as ProcessHalfPerSample, computed a chunk of
// frames at a time and stage by stage (see chunk_chain.h). One difference:
// carrierGate is read once per chunk (256 frames, under 3 ms of audio) instead of
// once per sample, so a toggle takes effect at the next chunk boundary rather
// than at the next sample.
BlockResult ProcessHalf(DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
                        const BlockPorts& ports, int32_t frames) {
  ChainDecoder decoder(bank);
  return ProcessHalfWith(decoder, bank, k, capture, playback, ports, frames);
}

}  // namespace quadrion
