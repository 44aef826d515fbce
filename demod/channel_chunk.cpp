/*
 * Turns one chunk of captured frames into front and rear samples for both sides, stage by stage
 * over small arrays instead of sample by sample. Each side first goes through its front stages,
 * which recover the carrier's phase steps and low-pass both paths. The recursive sections then run
 * for the four paths together, and the sum path is delayed, scaled and matrixed with the
 * difference. Filter, delay and phase state lives in the bank's channels, so chunks must be run in
 * order. RunChunk picks the copy of this code built for the active vector level.
 */
#include "demod/channel_chunk.h"

#include "demod/fast_phase.h"
#include "demod/sample24.h"
#include "demod/section_lanes.h"
#include "dsp/simd_level.h"
#include "dsp/wrap.h"

namespace quadrion {

namespace {

// Stack scratch of one side: a few kilobytes, no allocation.
struct Scratch {
  // The arrays are reused from stage to stage: this one holds the band-pass output, the cosine,
  // the mixed signal, the power and at last a low-pass output. Moving a stage can overwrite values
  // still needed.
  int32_t a[kChunkFrames];
  int32_t b[kChunkFrames];
  int32_t i[kChunkFrames];
  int32_t q[kChunkFrames];
  int32_t phase[kChunkFrames];
};

// Pre-gain, carrier band, mixing, I and Q, power, gate, phase and discriminator,
// then the two low-passes: on return s.a holds the lpfDiff and s.i the lpfSum
// outputs.
inline __attribute__((always_inline)) void FrontStages(DemodBank& bank, int ch,
                                                       const uint8_t* capture, int32_t n0,
                                                       int count, const BlockSettings& settings,
                                                       bool gate, ChannelChunk& out, Scratch& s) {
  DemodChannel& c = bank.channel(ch);

  const uint8_t* src = capture + static_cast<int64_t>(n0) * 6 + ch * 3;
  for (int n = 0; n < count; ++n) {
    out.inSample[n] = WrapShl(ReadSample24(src + n * 6), settings.preGain) >> 16;
  }

  c.bpf30k.processBlock(out.inSample, s.a, count);
  for (int n = 0; n < count; ++n) out.carrierBand[n] = s.a[n] >> 16;
  const int32_t period = bank.oscPeriod;
  // The oscillator's place follows from the frame number, so a chunk continues where the one
  // before stopped. With a period of 10, frame 256 starts at entry 6.
  int32_t k = n0 % period;
  for (int n = 0; n < count; ++n) {
    s.a[n] = bank.oscCos[k];
    s.b[n] = bank.oscSin[k];
    k = k + 1 == period ? 0 : k + 1;
  }
  for (int n = 0; n < count; ++n) {
    s.a[n] = WrapMul(s.a[n], out.carrierBand[n]) >> 16;
    s.b[n] = WrapMul(s.b[n], out.carrierBand[n]) >> 16;
  }
  c.lpfI.processBlock(s.a, s.i, count);
  c.lpfQ.processBlock(s.b, s.q, count);

  // Power and gate; s.a holds the power.
  int64_t powerSum = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t i16 = s.i[n] >> 16;
    const int32_t q16 = s.q[n] >> 16;
    s.a[n] = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));
    powerSum += s.a[n];
  }
  out.powerSum = powerSum;
  // Comparing squares avoids a root for each sample: threshold 20 lets a power of 401 pass but not
  // 400.
  const int32_t threshold2 = WrapMul(settings.threshold, settings.threshold);
  bool anyMeasured = false;
  if (gate) {
    // With the gate off nothing counts as measured, so the phase is held and the discriminator
    // puts out zeros.
    for (int n = 0; n < count; ++n) anyMeasured |= s.a[n] > threshold2;
  }
  if (anyMeasured) PhaseBlock(s.i, s.q, s.phase, count);

  // Phase and discriminator; s.b holds the phase step.
  int32_t prev = c.prevPhase;
  for (int n = 0; n < count; ++n) {
    // A sample under the threshold keeps the last phase and gives a step of 0. The next measured
    // one then steps from that held phase.
    int32_t theta = prev;
    if (anyMeasured && s.a[n] > threshold2) {
      theta = s.phase[n] != kPhaseUnsettled ? s.phase[n] : PhaseOfIQ(s.i[n], s.q[n]);
    }
    s.b[n] = WrapPhaseStep(theta - prev);
    prev = theta;
  }
  // Kept for the next chunk, whose first step is taken from it.
  c.prevPhase = prev;
  out.phaseMeasured = anyMeasured;

  // This overwrites the power and the next line overwrites I, so both must come after the phase
  // loop. The sum path starts from the plain input, not from the carrier band.
  c.lpfDiff.processBlock(s.b, s.a, count);
  c.lpfSum.processBlock(out.inSample, s.i, count);
}

// The whole chunk; compiled once per vector level so that its element-wise loops
// use the widest vectors the CPU has.
inline __attribute__((always_inline)) void RunChunkAt(DemodBank& bank, const uint8_t* capture,
                                                      int32_t n0, int count,
                                                      const BlockSettings& settings, bool gate,
                                                      ChannelChunk (&out)[2]) {
  Scratch s[2];
  // Both sides must finish here first, because the section lanes take the two paths of each side
  // in one call.
  for (int ch = 0; ch < 2; ++ch) {
    FrontStages(bank, ch, capture, n0, count, settings, gate, out[ch], s[ch]);
  }

  // The recursive sections; s[ch].a then holds the sum path before its delay.
  RunSectionLanes(bank, {s[0].a, s[0].i, s[1].a, s[1].i},
                  {out[0].diffTerm, s[0].a, out[1].diffTerm, s[1].a}, count);

  for (int ch = 0; ch < 2; ++ch) {
    DemodChannel& c = bank.channel(ch);
    ChannelChunk& o = out[ch];
    // The delay line advances with each call, so it needs every sample once and in order.
    for (int n = 0; n < count; ++n) o.sumTerm[n] = c.sumDelay.process(s[ch].a[n]) >> 5;
    const int32_t sep = ch == 0 ? settings.sepL : settings.sepR;
    for (int n = 0; n < count; ++n) {
      // At separation 1, a sum of 200 and a difference of 100 give front 300 and rear 100. The
      // separation scales the sum term alone.
      const int32_t scaledSum = WrapMul(sep, o.sumTerm[n]);
      o.front[n] = WrapAdd(scaledSum, o.diffTerm[n]);
      o.rear[n] = WrapSub(scaledSum, o.diffTerm[n]);
    }
  }
}

void RunChunkBaseline(DemodBank& bank, const uint8_t* capture, int32_t n0, int count,
                      const BlockSettings& settings, bool gate, ChannelChunk (&out)[2]) {
  RunChunkAt(bank, capture, n0, count, settings, gate, out);
}

#if QUADRION_HAVE_SIMD_LEVELS
// Forced inlining puts the whole body inside this function, so it is compiled for this function's
// instruction set.
QUADRION_TARGET_AVX2 void RunChunkAvx2(DemodBank& bank, const uint8_t* capture, int32_t n0,
                                       int count, const BlockSettings& settings, bool gate,
                                       ChannelChunk (&out)[2]) {
  RunChunkAt(bank, capture, n0, count, settings, gate, out);
}

QUADRION_TARGET_AVX512 void RunChunkAvx512(DemodBank& bank, const uint8_t* capture, int32_t n0,
                                           int count, const BlockSettings& settings, bool gate,
                                           ChannelChunk (&out)[2]) {
  RunChunkAt(bank, capture, n0, count, settings, gate, out);
}
#endif

}  // namespace

void RunChunk(DemodBank& bank, const uint8_t* capture, int32_t n0, int count,
              const BlockSettings& settings, bool gate, ChannelChunk (&out)[2]) {
  // Chosen for each chunk; any level without a case of its own, or a build without vector levels,
  // takes the baseline.
  switch (ActiveSimdLevel()) {
#if QUADRION_HAVE_SIMD_LEVELS
    case SimdLevel::kAvx512:
      return RunChunkAvx512(bank, capture, n0, count, settings, gate, out);
    case SimdLevel::kAvx2:
      return RunChunkAvx2(bank, capture, n0, count, settings, gate, out);
#endif
    default:
      return RunChunkBaseline(bank, capture, n0, count, settings, gate, out);
  }
}

}  // namespace quadrion
