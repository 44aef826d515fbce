#include "demod/channel_chunk.h"

#include "demod/fast_phase.h"
#include "demod/sample24.h"
#include "dsp/wrap.h"

namespace quadrion {

void RunChannelChunk(DemodBank& bank, int ch, const uint8_t* capture, int32_t n0, int count,
                     const BlockSettings& s, bool gate, ChannelChunk& out) {
  DemodChannel& c = bank.channel(ch);
  // Scratch lives on the stack: a few kilobytes, no allocation.
  int32_t a[kChunkFrames];
  int32_t b[kChunkFrames];
  int32_t iv[kChunkFrames];
  int32_t qv[kChunkFrames];
  int32_t phase[kChunkFrames];

  // Pre-gain.
  const uint8_t* src = capture + static_cast<int64_t>(n0) * 6 + ch * 3;
  for (int n = 0; n < count; ++n) {
    out.inSample[n] = WrapShl(ReadSample24(src + n * 6), s.preGain) >> 16;
  }

  // Carrier band and mixing.
  c.bpf30k.processBlock(out.inSample, a, count);
  for (int n = 0; n < count; ++n) out.carrierBand[n] = a[n] >> 16;
  const int32_t period = bank.oscPeriod;
  int32_t k = n0 % period;
  for (int n = 0; n < count; ++n) {
    a[n] = bank.oscCos[k];
    b[n] = bank.oscSin[k];
    k = k + 1 == period ? 0 : k + 1;
  }
  for (int n = 0; n < count; ++n) {
    a[n] = WrapMul(a[n], out.carrierBand[n]) >> 16;
    b[n] = WrapMul(b[n], out.carrierBand[n]) >> 16;
  }
  c.lpfI.processBlock(a, iv, count);
  c.lpfQ.processBlock(b, qv, count);

  // Power and gate; `a` holds the power.
  int64_t powerSum = 0;
  for (int n = 0; n < count; ++n) {
    const int32_t i16 = iv[n] >> 16;
    const int32_t q16 = qv[n] >> 16;
    a[n] = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));
    powerSum += a[n];
  }
  out.powerSum = powerSum;
  const int32_t threshold2 = WrapMul(s.threshold, s.threshold);
  bool anyMeasured = false;
  if (gate) {
    for (int n = 0; n < count; ++n) anyMeasured |= a[n] > threshold2;
  }
  if (anyMeasured) PhaseBlock(iv, qv, phase, count);

  // Phase and discriminator; `b` holds the phase step.
  int32_t prev = c.prevPhase;
  for (int n = 0; n < count; ++n) {
    int32_t theta = prev;
    if (anyMeasured && a[n] > threshold2) {
      theta = phase[n] != kPhaseUnsettled ? phase[n] : PhaseOfIQ(iv[n], qv[n]);
    }
    b[n] = WrapPhaseStep(theta - prev);
    prev = theta;
  }
  c.prevPhase = prev;
  out.phaseMeasured = anyMeasured;

  // The recursive sections of both paths. The two paths run in the same loops so
  // that their latency-bound chains overlap; each object still sees its samples
  // in order. `a` and `iv` take the low-passes, `b` and `qv` the high-pass inputs.
  c.lpfDiff.processBlock(b, a, count);
  c.lpfSum.processBlock(out.inSample, iv, count);
  const int32_t* eq = bank.qEq.data();
  const int32_t* hp = bank.qHpf.data();
  for (int n = 0; n < count; ++n) {
    const int32_t e = c.eqDiff.process(a[n] >> 16, eq[0], eq[1], eq[2], eq[3], eq[4]);
    const int32_t e2 = c.eqSum.process(iv[n] >> 16, eq[0], eq[1], eq[2], eq[3], eq[4]);
    b[n] = WrapShl(e, 14) >> 16;
    qv[n] = WrapShl(e2, 16) >> 16;
  }
  for (int n = 0; n < count; ++n) {
    const int64_t h = c.hpfDiff.process(b[n], hp[0], hp[1], hp[2], hp[3], hp[4]);
    const int64_t h2 = c.hpfSum.process(qv[n], hp[0], hp[1], hp[2], hp[3], hp[4]);
    out.diffTerm[n] = WrapShl(Low32(h), 16);
    a[n] = WrapShl(Low32(h2), 16);
  }
  for (int n = 0; n < count; ++n) out.sumTerm[n] = c.sumDelay.process(a[n]) >> 5;

  // Matrix.
  const int32_t sep = ch == 0 ? s.sepL : s.sepR;
  for (int n = 0; n < count; ++n) {
    const int32_t scaledSum = WrapMul(sep, out.sumTerm[n]);
    out.front[n] = WrapAdd(scaledSum, out.diffTerm[n]);
    out.rear[n] = WrapSub(scaledSum, out.diffTerm[n]);
  }
}

}  // namespace quadrion
