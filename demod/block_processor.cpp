#include "demod/block_processor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "demod/chunk_chain.h"
#include "demod/levels.h"
#include "demod/sample24.h"
#include "dsp/wrap.h"

namespace quadrion {

int32_t GaugeLevel(int32_t meterLevel) {
  return meterLevel / 429490;
}

std::optional<int32_t> SeparationPosition(int32_t diffLevel, int32_t sumLevel) {
  // With no measurable sum term there is no ratio: leave the position alone.
  if (sumLevel == 0) return std::nullopt;
  return diffLevel / sumLevel;
}

int32_t ThresholdPosition(int64_t powerSum) {
  const int64_t m = powerSum / 96000 * 500 / 1000;
  return IntSqrt(Low32(m)) * 2 / 3;
}

bool AudioWithoutCarrier(const std::array<int32_t, 2>& sumLevel, int64_t powerSum) {
  const int64_t audio = static_cast<int64_t>(sumLevel[0]) + sumLevel[1];
  if (audio < kAudioPresentLevel) return false;
  // A sum level stays below 2^28 (24000 increments of at most 11184): the
  // square fits 64 bits.
  return powerSum < audio * audio / kCarrierToAudio;
}

namespace {

struct BlockStart {
  BlockSettings settings;
  bool sepLRequested = false;
  bool sepRRequested = false;
};

BlockStart BeginBlock(DemodBank& bank, const ControlPositions* p) {
  BlockStart b;
  if (p) {
    b.settings.threshold = p->threshold.load(std::memory_order_relaxed);
    b.settings.preGain = p->preGain.load(std::memory_order_relaxed);
  }
  b.sepLRequested = bank.autoSepL.exchange(false);
  b.sepRRequested = bank.autoSepR.exchange(false);
  if (p) {
    b.settings.sepL = p->sepL.load(std::memory_order_relaxed);
    b.settings.sepR = p->sepR.load(std::memory_order_relaxed);
  }
  return b;
}

BlockResult EndBlock(DemodBank& bank, const BlockStart& b, const std::array<int32_t, 4>& meter,
                     BlockResult r, const BlockPorts& ports, const uint8_t* capture,
                     int32_t frames) {
  if (ports.spectrum && ports.spectrum->enabled.load(std::memory_order_relaxed)) {
    r.carrierSpectrum.emplace();
    ports.spectrum->Compute(capture, frames, *r.carrierSpectrum);
  }
  for (int i = 0; i < 4; ++i) r.gaugeLevels[i] = GaugeLevel(meter[i]);
  if (b.sepLRequested) r.sepLPosition = SeparationPosition(r.diffLevel[0], r.sumLevel[0]);
  if (b.sepRRequested) r.sepRPosition = SeparationPosition(r.diffLevel[1], r.sumLevel[1]);
  if (bank.auto30k.exchange(false)) r.thresholdPosition = ThresholdPosition(r.powerSum);
  if (bank.carrierGate.load()) r.lampState = r.carrierSeen;
  r.audioWithoutCarrier = AudioWithoutCarrier(r.sumLevel, r.powerSum);
  if (ports.results) ports.results->BlockFinished(r);
  return r;
}

// Writes the playback frames of a chunk: bits 8 to 31 of left front, right
// front, left rear and right rear, 3 bytes each, lowest first, as WriteSample24
// does; assembled in registers and stored as 8 + 4 bytes on little-endian hosts.
void PackFrames(const ChannelChunk (&c)[2], int count, uint8_t* dst) {
  if constexpr (std::endian::native == std::endian::little) {
    for (int n = 0; n < count; ++n) {
      const uint64_t lf = static_cast<uint32_t>(c[0].front[n]) >> 8;
      const uint64_t rf = static_cast<uint32_t>(c[1].front[n]) >> 8;
      const uint32_t lr = static_cast<uint32_t>(c[0].rear[n]) >> 8;
      const uint32_t rr = static_cast<uint32_t>(c[1].rear[n]) >> 8;
      const uint64_t low = lf | rf << 24 | static_cast<uint64_t>(lr & 0xFFFFu) << 48;
      const uint32_t high = lr >> 16 | rr << 8;
      uint8_t* frame = dst + n * kPlaybackFrameBytes;
      std::memcpy(frame, &low, sizeof low);
      std::memcpy(frame + sizeof low, &high, sizeof high);
    }
  } else {
    for (int n = 0; n < count; ++n) {
      uint8_t* frame = dst + n * kPlaybackFrameBytes;
      for (int ch = 0; ch < 2; ++ch) {
        WriteSample24(c[ch].front[n], frame + ch * 3);
        WriteSample24(c[ch].rear[n], frame + 6 + ch * 3);
      }
    }
  }
}

}  // namespace

BlockResult ProcessHalfPerSample(DemodBank& bank, int /*k*/, const uint8_t* capture,
                                 uint8_t* playback, const BlockPorts& ports, int32_t frames) {
  const BlockStart b = BeginBlock(bank, ports.positions);
  BlockResult r;
  std::array<int32_t, 4> meter{};
  for (int32_t n = 0; n < frames; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      const int32_t w = ReadSample24(capture + n * kCaptureFrameBytes + ch * 3);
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
      if (ch == 0 && bank.logEnabled.load(std::memory_order_relaxed) && ports.log) {
        ports.log->WriteRecord(
            {s.inSample, s.carrierBand, WrapMul(b.settings.sepL, s.sumTerm), s.diffTerm});
      }
    }
  }
  return EndBlock(bank, b, meter, r, ports, capture, frames);
}

// The same bytes, results and records as ProcessHalfPerSample, computed a chunk of
// frames at a time and stage by stage (see chunk_chain.h). One difference:
// carrierGate is read once per chunk (256 frames, under 3 ms of audio) instead of
// once per sample, so a toggle takes effect at the next chunk boundary rather
// than at the next sample.
BlockResult ProcessHalf(DemodBank& bank, int /*k*/, const uint8_t* capture, uint8_t* playback,
                        const BlockPorts& ports, int32_t frames) {
  const BlockStart b = BeginBlock(bank, ports.positions);
  BlockResult r;
  std::array<int32_t, 4> meter{};
  ChannelChunk chunks[2];
  const ChainKernels& kernels = ChainKernelsAt(ActiveSimdLevel());
  for (int32_t n0 = 0; n0 < frames; n0 += kChunkFrames) {
    const int count = static_cast<int>(std::min<int32_t>(kChunkFrames, frames - n0));
    RunChunk(kernels, bank, capture, n0, count, b.settings,
             bank.carrierGate.load(std::memory_order_relaxed), chunks);
    PackFrames(chunks, count, playback + static_cast<int64_t>(n0) * kPlaybackFrameBytes);
    for (int ch = 0; ch < 2; ++ch) {
      const ChannelChunk& c = chunks[ch];
      r.powerSum += c.powerSum;
      r.sidePowerSum[ch] += c.powerSum;
      r.carrierSeen |= c.phaseMeasured;
      // A chunk's increments are summed apart from the block's sums: no sum of
      // them comes near overflowing, so the totals are the same.
      int32_t front = 0, rear = 0, sum = 0, diff = 0;
      for (int n = 0; n < count; ++n) {
        front += LevelIncrement(c.front[n]);
        rear += LevelIncrement(c.rear[n]);
        sum += LevelIncrement(c.sumTerm[n]);
        diff += LevelIncrement(c.diffTerm[n]);
      }
      meter[2 * ch] += front;
      meter[2 * ch + 1] += rear;
      r.sumLevel[ch] += sum;
      r.diffLevel[ch] += diff;
    }
    if (ports.log) {
      const ChannelChunk& left = chunks[0];
      for (int n = 0; n < count; ++n) {
        if (!bank.logEnabled.load(std::memory_order_relaxed)) continue;
        ports.log->WriteRecord({left.inSample[n], left.carrierBand[n],
                                WrapMul(b.settings.sepL, left.sumTerm[n]), left.diffTerm[n]});
      }
    }
  }
  return EndBlock(bank, b, meter, r, ports, capture, frames);
}

}  // namespace quadrion
