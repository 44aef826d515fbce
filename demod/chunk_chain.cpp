#include "demod/chunk_chain.h"

#include <bit>
#include <cstring>

#include "demod/block_processor.h"
#include "demod/chain_shifts.h"
#include "demod/fast_phase.h"
#include "demod/recursive_sections.h"
#include "demod/sample24.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

using ChunkFn = void (*)(const ChainKernels& kernels, DemodBank& bank, const uint8_t* capture,
                         int32_t n0, int count, const BlockSettings& settings, bool gate,
                         ChannelChunk (&out)[2]);

struct ChainKernels {
  ChunkFn chunk;
  const FirKernels* fir;
  PhaseBlockFn phase;
  RecursiveSectionsFn sections;
};

namespace {

// Stack scratch of one side: a few kilobytes, no allocation.
struct Scratch {
  int32_t a[kChunkFrames];
  int32_t b[kChunkFrames];
  int32_t i[kChunkFrames];
  int32_t q[kChunkFrames];
  int32_t phase[kChunkFrames];
};

// Carrier band, mixing, I and Q, power, gate, phase and discriminator, then the
// two low-passes, from out.inSample: on return s.a holds the lpfDiff and s.i
// the lpfSum outputs.
inline __attribute__((always_inline)) void FrontStages(const ChainKernels& kernels, DemodBank& bank,
                                                       int ch, int32_t n0, int count,
                                                       const BlockSettings& settings, bool gate,
                                                       ChannelChunk& out, Scratch& s) {
  DemodChannel& c = bank.channel(ch);

  c.bpf30k.processBlock(out.inSample, s.a, count, *kernels.fir);
  for (int n = 0; n < count; ++n) out.carrierBand[n] = s.a[n] >> kWordShift;
  // The oscillator entries of the chunk: one period, then copies of it.
  const int32_t period = bank.oscPeriod;
  const int32_t k0 = n0 % period;
  const int first = count < period ? count : period;
  for (int n = 0; n < first; ++n) {
    const int32_t k = k0 + n < period ? k0 + n : k0 + n - period;
    s.a[n] = bank.oscCos[k];
    s.b[n] = bank.oscSin[k];
  }
  for (int have = first; have < count;) {
    const int more = have < count - have ? have : count - have;
    std::memcpy(s.a + have, s.a, more * sizeof(int32_t));
    std::memcpy(s.b + have, s.b, more * sizeof(int32_t));
    have += more;
  }
  for (int n = 0; n < count; ++n) {
    s.a[n] = WrapMul(s.a[n], out.carrierBand[n]) >> kWordShift;
    s.b[n] = WrapMul(s.b[n], out.carrierBand[n]) >> kWordShift;
  }
  c.lpfI.processBlock(s.a, s.i, count, *kernels.fir);
  c.lpfQ.processBlock(s.b, s.q, count, *kernels.fir);

  // Power and gate; s.a holds the power.
  int64_t powerSum = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t i16 = s.i[n] >> kWordShift;
    const int32_t q16 = s.q[n] >> kWordShift;
    s.a[n] = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));
    powerSum += s.a[n];
  }
  out.powerSum = powerSum;
  const int32_t threshold2 = WrapMul(settings.threshold, settings.threshold);
  int anyMeasured = 0;
  if (gate) {
    for (int n = 0; n < count; ++n) anyMeasured |= s.a[n] > threshold2;
  }
  out.phaseMeasured = anyMeasured != 0;

  // The phase of each frame (s.b): the measured one where the gate passes, else
  // the last one held.
  const int32_t start = c.prevPhase;
  if (anyMeasured) {
    kernels.phase(s.i, s.q, s.phase, count);
    for (int n = 0; n < count; ++n) {
      if (s.a[n] > threshold2 && s.phase[n] == kPhaseUnsettled) {
        s.phase[n] = PhaseOfIQ(s.i[n], s.q[n]);
      }
    }
    int32_t held = start;
    for (int n = 0; n < count; ++n) {
      held = s.a[n] > threshold2 ? s.phase[n] : held;
      s.b[n] = held;
    }
  } else {
    for (int n = 0; n < count; ++n) s.b[n] = start;
  }
  c.prevPhase = s.b[count - 1];

  // Discriminator; s.q holds the phase step.
  s.q[0] = WrapPhaseStep(WrapSub(s.b[0], start));
  for (int n = 1; n < count; ++n) s.q[n] = WrapPhaseStep(WrapSub(s.b[n], s.b[n - 1]));

  c.lpfDiff.processBlock(s.q, s.a, count, *kernels.fir);
  c.lpfSum.processBlock(out.inSample, s.i, count, *kernels.fir);
}

// Pre-gain of both sides: each 6-byte capture frame read as one word where the
// next frame of the chunk lies behind it (little-endian hosts).
inline __attribute__((always_inline)) void Unpack(const uint8_t* src, int count, int32_t preGain,
                                                  ChannelChunk (&out)[2]) {
  int n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 1 < count; ++n) {
      uint64_t u;
      std::memcpy(&u, src + n * kCaptureFrameBytes, sizeof u);
      const auto left = static_cast<int32_t>(static_cast<uint32_t>(u << 8));
      const auto right = static_cast<int32_t>(static_cast<uint32_t>(u >> 16) & 0xFFFFFF00u);
      out[0].inSample[n] = WrapShl(left, preGain) >> kWordShift;
      out[1].inSample[n] = WrapShl(right, preGain) >> kWordShift;
    }
  }
  for (; n < count; ++n) {
    for (int ch = 0; ch < 2; ++ch) {
      out[ch].inSample[n] =
          WrapShl(ReadSample24(src + n * kCaptureFrameBytes + ch * 3), preGain) >> kWordShift;
    }
  }
}

// The whole chunk; compiled once per vector level so that its element-wise loops
// use the widest vectors the CPU has.
inline __attribute__((always_inline)) void RunChunkAt(const ChainKernels& kernels, DemodBank& bank,
                                                      const uint8_t* capture, int32_t n0, int count,
                                                      const BlockSettings& settings, bool gate,
                                                      ChannelChunk (&out)[2]) {
  Scratch s[2];
  Unpack(capture + static_cast<int64_t>(n0) * kCaptureFrameBytes, count, settings.preGain, out);
  for (int ch = 0; ch < 2; ++ch)
    FrontStages(kernels, bank, ch, n0, count, settings, gate, out[ch], s[ch]);

  // The recursive sections; s[ch].q (free again) takes the sum path before its delay.
  const SidePaths paths[2] = {{&bank.channel(0), s[0].a, s[0].i, out[0].diffTerm, s[0].q},
                              {&bank.channel(1), s[1].a, s[1].i, out[1].diffTerm, s[1].q}};
  kernels.sections(bank, paths, 2, count);

  for (int ch = 0; ch < 2; ++ch) {
    DemodChannel& c = bank.channel(ch);
    ChannelChunk& o = out[ch];
    c.sumDelay.processBlock(s[ch].q, o.sumTerm, count);
    if (c.sumFraction) c.sumFraction->processBlock(o.sumTerm, o.sumTerm, count);
    for (int n = 0; n < count; ++n) o.sumTerm[n] >>= kSumTermShift;
    const int32_t sep = ch == 0 ? settings.sepL : settings.sepR;
    for (int n = 0; n < count; ++n) {
      const int32_t scaledSum = WrapMul(sep, o.sumTerm[n]);
      o.front[n] = WrapAdd(scaledSum, o.diffTerm[n]);
      o.rear[n] = WrapSub(scaledSum, o.diffTerm[n]);
    }
  }
}

void RunChunkBaseline(const ChainKernels& kernels, DemodBank& bank, const uint8_t* capture,
                      int32_t n0, int count, const BlockSettings& settings, bool gate,
                      ChannelChunk (&out)[2]) {
  RunChunkAt(kernels, bank, capture, n0, count, settings, gate, out);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void RunChunkAvx2(const ChainKernels& kernels, DemodBank& bank,
                                       const uint8_t* capture, int32_t n0, int count,
                                       const BlockSettings& settings, bool gate,
                                       ChannelChunk (&out)[2]) {
  RunChunkAt(kernels, bank, capture, n0, count, settings, gate, out);
}

QUADRION_TARGET_AVX512 void RunChunkAvx512(const ChainKernels& kernels, DemodBank& bank,
                                           const uint8_t* capture, int32_t n0, int count,
                                           const BlockSettings& settings, bool gate,
                                           ChannelChunk (&out)[2]) {
  RunChunkAt(kernels, bank, capture, n0, count, settings, gate, out);
}
#endif

}  // namespace

const ChainKernels& ChainKernelsAt(SimdLevel level) {
  static const ChainKernels kBaseline{RunChunkBaseline, &FirKernelsAt(SimdLevel::kBaseline),
                                      PhaseBlockAt(SimdLevel::kBaseline),
                                      RecursiveSectionsAt(SimdLevel::kBaseline)};
#if QUADRION_HAVE_SIMD_LEVELS
  static const ChainKernels kAvx2{RunChunkAvx2, &FirKernelsAt(SimdLevel::kAvx2),
                                  PhaseBlockAt(SimdLevel::kAvx2),
                                  RecursiveSectionsAt(SimdLevel::kAvx2)};
  static const ChainKernels kAvx512{RunChunkAvx512, &FirKernelsAt(SimdLevel::kAvx512),
                                    PhaseBlockAt(SimdLevel::kAvx512),
                                    RecursiveSectionsAt(SimdLevel::kAvx512)};
  switch (level) {
    case SimdLevel::kAvx512:
      return kAvx512;
    case SimdLevel::kAvx2:
      return kAvx2;
    default:
      break;
  }
#endif
  (void)level;
  return kBaseline;
}

void RunChunk(const ChainKernels& kernels, DemodBank& bank, const uint8_t* capture, int32_t n0,
              int count, const BlockSettings& settings, bool gate, ChannelChunk (&out)[2]) {
  kernels.chunk(kernels, bank, capture, n0, count, settings, gate, out);
}

}  // namespace quadrion
