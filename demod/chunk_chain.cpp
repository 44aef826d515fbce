// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/chunk_chain.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "demod/block_processor.h"
#include "demod/chain_shifts.h"
#include "demod/documented_path.h"
#include "demod/fast_phase.h"
#include "demod/fine_carrier.h"
#include "demod/fine_sections.h"
#include "demod/levels.h"
#include "demod/recursive_sections.h"
#include "demod/sample24.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

using ChunkFn = void (*)(const ChainKernels& kernels, DemodBank& bank, int firstSide, int sideCount,
                         const HalfBuffers& buffers, int32_t n0, int count,
                         const BlockSettings& settings, bool gate, LogRecordSink* log,
                         SideTotals (&totals)[2]);

struct ChainKernels {
  ChunkFn chunk;           // on the device's frames
  ChunkFn planarChunk;     // on planar words
  ChunkFn framesToPlanar;  // the device's frames in, planar words out
  PhaseBlockFn phase;
  RecursiveSectionsFn sections;
  FineSectionsFn fineSections;
};

namespace {

// The per-frame values of one side over one chunk, on the stack of the thread
// that runs it: under 16 kilobytes a side, no allocation.
struct SideChunk {
  int32_t inSample[kChunkFrames];
  int32_t carrierBand[kChunkFrames];
  int32_t sumTerm[kChunkFrames];
  int32_t diffTerm[kChunkFrames];
  int32_t a[kChunkFrames];
  int32_t b[kChunkFrames];
  int32_t i[kChunkFrames];
  int32_t q[kChunkFrames];
  int32_t phase[kChunkFrames];
  int32_t low[kChunkFrames];  // with fine words: the inputs' low bytes, then their low-pass
  // With fine words: the carrier path's low bytes (demod/fine_carrier.h).
  int32_t lowI[kChunkFrames];
  int32_t lowQ[kChunkFrames];
  int64_t fineBand[kChunkFrames];
};

// Pre-gain of one side: its 3 bytes of each 6-byte capture frame. On a
// little-endian machine one 4-byte load inside the frame takes them: the left
// side's with the byte after them, the right side's with the byte before.
// With kFine, `low` receives each pre-gained word's low byte (FineLowByte).
template <bool kFine>
inline __attribute__((always_inline)) void Unpack(const uint8_t* src, int side, int count,
                                                  int32_t preGain, int32_t* out, int32_t* low) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint8_t* p = src + (side == 0 ? 0 : 2);
    const int up = side == 0 ? 8 : 0;  // the sample to bits 8 to 31
    for (int n = 0; n < count; ++n) {
      uint32_t v;
      std::memcpy(&v, p + n * kCaptureFrameBytes, sizeof v);
      const auto word = static_cast<int32_t>((v << up) & 0xFFFFFF00u);
      out[n] = WrapShl(word, preGain) >> kWordShift;
      if constexpr (kFine) low[n] = FineLowByte(WrapShl(word, preGain));
    }
  } else {
    const uint8_t* p = src + side * 3;
    for (int n = 0; n < count; ++n) {
      const int32_t word = WrapShl(ReadSample24(p + n * kCaptureFrameBytes), preGain);
      out[n] = word >> kWordShift;
      if constexpr (kFine) low[n] = FineLowByte(word);
    }
  }
}

// Pre-gain of planar words: the same as Unpack on the frames they came from.
// Bits 0 to 7 of a word never reach inSample: the pre-gain shifts them by 8
// at most, and the shift right by 16 drops them; the low byte takes the word
// without them.
template <bool kFine>
inline __attribute__((always_inline)) void UnpackPlanar(const int32_t* src, int count,
                                                        int32_t preGain, int32_t* out,
                                                        int32_t* low) {
  for (int n = 0; n < count; ++n) {
    out[n] = WrapShl(src[n], preGain) >> kWordShift;
    if constexpr (kFine) low[n] = FineLowByte(WrapShl(src[n] & ~0xFF, preGain));
  }
}

// Unpack, carrier band, mixing, I and Q, power, gate, phase and discriminator,
// then the two low-passes: on return c.a holds the lpfDiff and c.i the lpfSum
// outputs.
template <bool kPlanarIn>
inline __attribute__((always_inline)) void FrontStages(const ChainKernels& kernels, DemodBank& bank,
                                                       int side, const HalfBuffers& buffers,
                                                       int32_t n0, int count,
                                                       const BlockSettings& settings, bool gate,
                                                       SideChunk& c, SideTotals& totals) {
  SideChain& ch = bank.channel(side);
  if constexpr (kPlanarIn) {
    const int32_t* src = buffers.in[side] + n0;
    if (ch.fine) {
      UnpackPlanar<true>(src, count, settings.preGain, c.inSample, c.low);
    } else {
      UnpackPlanar<false>(src, count, settings.preGain, c.inSample, c.low);
    }
  } else {
    const uint8_t* src = buffers.capture + static_cast<int64_t>(n0) * kCaptureFrameBytes;
    if (ch.fine) {
      Unpack<true>(src, side, count, settings.preGain, c.inSample, c.low);
    } else {
      Unpack<false>(src, side, count, settings.preGain, c.inSample, c.low);
    }
  }

  int64_t inputPower = 0;
  for (int n = 0; n < count; ++n) inputPower += int64_t{c.inSample[n]} * c.inSample[n];
  totals.inputPower += inputPower;

  const auto len = static_cast<size_t>(count);
  ch.bpf30k.Process(std::span(c.inSample, len), std::span(c.a, len));
  if (ch.fine) {
    ch.bpfLow->Process(std::span(c.low, len), std::span(c.lowI, len));
    for (int n = 0; n < count; ++n) c.fineBand[n] = FineCarrierBand(c.a[n], c.lowI[n]);
  }
  for (int n = 0; n < count; ++n) c.carrierBand[n] = c.a[n] >> kWordShift;
  // The oscillator entries of the chunk: one period, then copies of it.
  const int32_t period = bank.oscPeriod;
  const int32_t k0 = n0 % period;
  const int first = count < period ? count : period;
  for (int n = 0; n < first; ++n) {
    const int32_t k = k0 + n < period ? k0 + n : k0 + n - period;
    c.a[n] = bank.oscCos[k];
    c.b[n] = bank.oscSin[k];
  }
  for (int have = first; have < count;) {
    const int more = have < count - have ? have : count - have;
    std::memcpy(c.a + have, c.a, more * sizeof(int32_t));
    std::memcpy(c.b + have, c.b, more * sizeof(int32_t));
    have += more;
  }
  if (ch.fine) {
    for (int n = 0; n < count; ++n) {
      const int64_t cosProduct = FineProduct(c.a[n], c.fineBand[n]);
      const int64_t sinProduct = FineProduct(c.b[n], c.fineBand[n]);
      c.a[n] = FineProductHigh(cosProduct);
      c.lowI[n] = FineProductLow(cosProduct);
      c.b[n] = FineProductHigh(sinProduct);
      c.lowQ[n] = FineProductLow(sinProduct);
    }
  } else {
    for (int n = 0; n < count; ++n) {
      c.a[n] = WrapMul(c.a[n], c.carrierBand[n]) >> kWordShift;
      c.b[n] = WrapMul(c.b[n], c.carrierBand[n]) >> kWordShift;
    }
  }
  ch.lpfI.Process(std::span(c.a, len), std::span(c.i, len));
  ch.lpfQ.Process(std::span(c.b, len), std::span(c.q, len));
  if (ch.fine) {
    ch.lpfILow->Process(std::span(c.lowI, len), std::span(c.lowI, len));
    ch.lpfQLow->Process(std::span(c.lowQ, len), std::span(c.lowQ, len));
    for (int n = 0; n < count; ++n) {
      c.i[n] = FineIQ(c.i[n], c.lowI[n]);
      c.q[n] = FineIQ(c.q[n], c.lowQ[n]);
    }
  }

  // Power and gate; c.a holds the power.
  int64_t powerSum = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t i16 = c.i[n] >> kWordShift;
    const int32_t q16 = c.q[n] >> kWordShift;
    c.a[n] = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));
    powerSum += c.a[n];
  }
  totals.powerSum += powerSum;
  const int32_t threshold2 = WrapMul(settings.threshold, settings.threshold);
  int measured = 0;  // frames whose phase is measured
  if (gate) {
    for (int n = 0; n < count; ++n) measured += c.a[n] > threshold2;
  }
  totals.carrierSeen |= measured != 0;

  // The phase of each frame (c.b): the measured one where the gate passes, else
  // the last one held. The scalar passes run only for the rare frames that
  // need them: a phase the fast step left unsettled, a gate that closes.
  const int32_t start = ch.prevPhase;
  if (measured != 0) {
    kernels.phase(c.i, c.q, c.phase, count);
    int unsettled = 0;
    for (int n = 0; n < count; ++n) unsettled |= c.phase[n] == kPhaseUnsettled;
    if (unsettled != 0) {
      for (int n = 0; n < count; ++n) {
        if (c.a[n] > threshold2 && c.phase[n] == kPhaseUnsettled) {
          c.phase[n] = PhaseOfIQ(c.i[n], c.q[n]);
        }
      }
    }
    if (measured == count) {
      std::memcpy(c.b, c.phase, count * sizeof(int32_t));
    } else {
      int32_t held = start;
      for (int n = 0; n < count; ++n) {
        held = c.a[n] > threshold2 ? c.phase[n] : held;
        c.b[n] = held;
      }
    }
  } else {
    for (int n = 0; n < count; ++n) c.b[n] = start;
  }
  ch.prevPhase = c.b[count - 1];

  // Discriminator; c.q holds the phase step.
  c.q[0] = WrapPhaseStep(WrapSub(c.b[0], start));
  for (int n = 1; n < count; ++n) c.q[n] = WrapPhaseStep(WrapSub(c.b[n], c.b[n - 1]));

  ch.lpfDiff.Process(std::span(c.q, len), std::span(c.a, len));
  ch.lpfSum.Process(std::span(c.inSample, len), std::span(c.i, len));
  if (ch.fine) ch.lpfSumLow->Process(std::span(c.low, len), std::span(c.low, len));
}

// A chunk's increments are summed apart from the half's sums: no sum of them
// comes near overflowing, so the totals are the same.
struct LevelSums {
  int32_t front = 0, rear = 0, sum = 0, diff = 0;
};

// The matrix of a chunk: the sum terms from the delayed sum path, front and
// rear into c.a and c.b, and their levels. One loop for each kind of matrix,
// so that the plain one, without a branch, stays vectorised. Fine words
// saturate, and scale the delayed sum word before its shift.
template <bool kSaturate, bool kFine = false>
inline __attribute__((always_inline)) void MatrixLoop(int32_t sep, int count, SideChunk& c,
                                                      LevelSums& sums,
                                                      std::array<int64_t, 2>& clipped) {
  int64_t clippedFront = 0, clippedRear = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t sumTerm = c.sumTerm[n] >> kSumTermShift;
    int32_t f, r;
    if constexpr (kFine) {
      const int64_t scaledSum = FineScaledSum(sep, c.sumTerm[n]);
      f = SaturatedWord(scaledSum + c.diffTerm[n], clippedFront);
      r = SaturatedWord(scaledSum - c.diffTerm[n], clippedRear);
    } else if constexpr (kSaturate) {
      f = SaturatedWord(int64_t{sep} * sumTerm + c.diffTerm[n], clippedFront);
      r = SaturatedWord(int64_t{sep} * sumTerm - c.diffTerm[n], clippedRear);
    } else {
      const int32_t scaledSum = WrapMul(sep, sumTerm);
      f = WrapAdd(scaledSum, c.diffTerm[n]);
      r = WrapSub(scaledSum, c.diffTerm[n]);
    }
    sums.front += LevelIncrement(f);
    sums.rear += LevelIncrement(r);
    sums.sum += LevelIncrement(sumTerm);
    sums.diff += LevelIncrement(c.diffTerm[n]);
    c.sumTerm[n] = sumTerm;
    c.a[n] = f;
    c.b[n] = r;
  }
  clipped[0] += clippedFront;
  clipped[1] += clippedRear;
}

// The recursive sections' outputs onwards: the paths' tails, the matrix,
// the side's level sums and its outputs (bits 8 to 31 of front and rear: in
// the playback frames lowest byte first, as WriteSample24 writes them).
template <bool kPlanarOut>
inline __attribute__((always_inline)) void BackStages(DemodBank& bank, int side,
                                                      const HalfBuffers& buffers, int32_t n0,
                                                      int count, const BlockSettings& settings,
                                                      SideChunk& c, SideTotals& totals) {
  SideChain& ch = bank.channel(side);
  ProcessEach(ch.DiffTail(), std::span(c.diffTerm, static_cast<size_t>(count)));
  ProcessEach(ch.SumTail(), std::span(c.sumTerm, static_cast<size_t>(count)));
  const int32_t sep = side == 0 ? settings.sepL : settings.sepR;
  LevelSums sums;
  if (ch.fine) {
    MatrixLoop<true, true>(sep, count, c, sums, ch.clipped);
  } else if (ch.saturate) {
    MatrixLoop<true>(sep, count, c, sums, ch.clipped);
  } else {
    MatrixLoop<false>(sep, count, c, sums, ch.clipped);
  }
  if constexpr (kPlanarOut) {
    int32_t* front = buffers.front[side] + n0;
    int32_t* rear = buffers.rear[side] + n0;
    for (int n = 0; n < count; ++n) {
      front[n] = static_cast<int32_t>(static_cast<uint32_t>(c.a[n]) & 0xFFFFFF00u);
      rear[n] = static_cast<int32_t>(static_cast<uint32_t>(c.b[n]) & 0xFFFFFF00u);
    }
  } else {
    uint8_t* dst = buffers.playback + static_cast<int64_t>(n0) * kPlaybackFrameBytes + side * 3;
    for (int n = 0; n < count; ++n) {
      uint8_t* frame = dst + n * kPlaybackFrameBytes;
      WriteSample24(c.a[n], frame);
      WriteSample24(c.b[n], frame + 6);
    }
  }
  totals.front += sums.front;
  totals.rear += sums.rear;
  totals.sum += sums.sum;
  totals.diff += sums.diff;
}

// The recursive sections of the sides: a side with the documented difference
// path runs its own blocks there (demod/documented_path.h).
inline __attribute__((always_inline)) void RunSections(const ChainKernels& kernels,
                                                       const SidePaths* paths, int sideCount,
                                                       int count, const int32_t* const* low) {
  if (paths[0].side->fine) {
    // A chain's sides are built alike: both fine.
    FinePaths fine[2]{};
    for (int k = 0; k < sideCount; ++k) {
      const SidePaths& p = paths[k];
      fine[k] = {p.side, p.lpfDiff, p.lpfSum, low[k], p.diffOut, p.sumOut};
    }
    return kernels.fineSections(fine, sideCount, count);
  }
  bool documented = false, allDocumented = true;
  for (int k = 0; k < sideCount; ++k) {
    documented |= paths[k].side->documented != nullptr;
    allDocumented &= paths[k].side->documented != nullptr;
  }
  if (!documented) return kernels.sections(paths, sideCount, count);
  if (allDocumented) return RunDocumentedSections(paths, sideCount, count);
  for (int k = 0; k < sideCount; ++k) {
    if (paths[k].side->documented) {
      RunDocumentedSections(&paths[k], 1, count);
    } else {
      kernels.sections(&paths[k], 1, count);
    }
  }
}

// One chunk of the sides; compiled once per vector level so that its
// element-wise loops use the widest vectors the CPU has.
template <bool kPlanarIn, bool kPlanarOut>
inline __attribute__((always_inline)) void RunChunkAt(const ChainKernels& kernels, DemodBank& bank,
                                                      int firstSide, int sideCount,
                                                      const HalfBuffers& buffers, int32_t n0,
                                                      int count, const BlockSettings& settings,
                                                      bool gate, LogRecordSink* log,
                                                      SideTotals (&totals)[2]) {
  SideChunk c[2];
  SidePaths paths[2]{};
  const int32_t* low[2]{c[0].low, c[1].low};
  for (int k = 0; k < sideCount; ++k) {
    const int side = firstSide + k;
    FrontStages<kPlanarIn>(kernels, bank, side, buffers, n0, count, settings, gate, c[k],
                           totals[side]);
    paths[k] = {&bank.channel(side), c[k].a, c[k].i, c[k].diffTerm, c[k].sumTerm};
  }
  RunSections(kernels, paths, sideCount, count, low);
  for (int k = 0; k < sideCount; ++k) {
    BackStages<kPlanarOut>(bank, firstSide + k, buffers, n0, count, settings, c[k],
                           totals[firstSide + k]);
  }
  if (firstSide == 0 && log) {
    const SideChunk& left = c[0];
    for (int n = 0; n < count; ++n) {
      if (!bank.logEnabled.load(std::memory_order_relaxed)) continue;
      log->WriteRecord({left.inSample[n], left.carrierBand[n],
                        WrapMul(settings.sepL, left.sumTerm[n]), left.diffTerm[n]});
    }
  }
}

#define QUADRION_CHUNK_CLONE(name, attributes, planarIn, planarOut)                                \
  attributes void name(const ChainKernels& kernels, DemodBank& bank, int firstSide, int sideCount, \
                       const HalfBuffers& buffers, int32_t n0, int count,                          \
                       const BlockSettings& settings, bool gate, LogRecordSink* log,               \
                       SideTotals(&totals)[2]) {                                                   \
    RunChunkAt<planarIn, planarOut>(kernels, bank, firstSide, sideCount, buffers, n0, count,       \
                                    settings, gate, log, totals);                                  \
  }

QUADRION_CHUNK_CLONE(RunChunkBaseline, , false, false)
QUADRION_CHUNK_CLONE(RunPlanarChunkBaseline, , true, true)
QUADRION_CHUNK_CLONE(RunSplitChunkBaseline, , false, true)
#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_CHUNK_CLONE(RunChunkAvx2, QUADRION_TARGET_AVX2, false, false)
QUADRION_CHUNK_CLONE(RunPlanarChunkAvx2, QUADRION_TARGET_AVX2, true, true)
QUADRION_CHUNK_CLONE(RunSplitChunkAvx2, QUADRION_TARGET_AVX2, false, true)
QUADRION_CHUNK_CLONE(RunChunkAvx512, QUADRION_TARGET_AVX512, false, false)
QUADRION_CHUNK_CLONE(RunPlanarChunkAvx512, QUADRION_TARGET_AVX512, true, true)
QUADRION_CHUNK_CLONE(RunSplitChunkAvx512, QUADRION_TARGET_AVX512, false, true)
#endif
#undef QUADRION_CHUNK_CLONE

}  // namespace

const ChainKernels& ChainKernelsAt(SimdLevel level) {
  // The 51-tap filters, the one part with a kernel of its own at kAvx512Vnni,
  // take their kernels from the level their stages are built at.
  static const PerLevel<ChunkFn> kChunks =
      QUADRION_PER_LEVEL(RunChunkBaseline, RunChunkAvx2, RunChunkAvx512, RunChunkAvx512);
  static const PerLevel<ChunkFn> kPlanarChunks = QUADRION_PER_LEVEL(
      RunPlanarChunkBaseline, RunPlanarChunkAvx2, RunPlanarChunkAvx512, RunPlanarChunkAvx512);
  static const PerLevel<ChunkFn> kSplitChunks = QUADRION_PER_LEVEL(
      RunSplitChunkBaseline, RunSplitChunkAvx2, RunSplitChunkAvx512, RunSplitChunkAvx512);
  static const PerLevel<ChainKernels> kTable = [] {
    PerLevel<ChainKernels> t{};
    for (int i = 0; i < kSimdLevelCount; ++i) {
      const auto l = static_cast<SimdLevel>(i);
      ChainKernels& k = t[i];
      k.chunk = AtLevel(kChunks, l);
      k.planarChunk = AtLevel(kPlanarChunks, l);
      k.framesToPlanar = AtLevel(kSplitChunks, l);
      k.phase = PhaseBlockAt(l);
      k.sections = RecursiveSectionsAt(l);
      k.fineSections = FineSectionsAt(l);
    }
    return t;
  }();
  return AtLevel(kTable, level);
}

void RunHalfSides(const ChainKernels& kernels, DemodBank& bank, int firstSide, int sideCount,
                  const HalfBuffers& buffers, int32_t frames, const BlockSettings& settings,
                  LogRecordSink* log, SideTotals (&totals)[2]) {
  const ChunkFn chunk = !buffers.capture   ? kernels.planarChunk
                        : buffers.playback ? kernels.chunk
                                           : kernels.framesToPlanar;
  for (int32_t n0 = 0; n0 < frames; n0 += kChunkFrames) {
    const int count = static_cast<int>(std::min<int32_t>(kChunkFrames, frames - n0));
    chunk(kernels, bank, firstSide, sideCount, buffers, n0, count, settings,
          bank.carrierGate.load(std::memory_order_relaxed), log, totals);
  }
}

}  // namespace quadrion
