// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/demodulate_sample.h"

#include <cmath>

#include "demod/chain_shifts.h"
#include "demod/documented_path.h"
#include "demod/fine_carrier.h"
#include "demod/fine_sections.h"
#include "dsp/wrap.h"

namespace quadrion {

int32_t PhaseOfIQ(int32_t i, int32_t q) {
  const auto fi = static_cast<float>(i);
  const auto fq = static_cast<float>(q);
  const auto angle =
      static_cast<float>(std::atan2(static_cast<double>(fi), static_cast<double>(fq)));
  // With I > 0 and Q = 0 the angle is pi/2 and the result 16384; both ends, -32768 and 32768, can
  // occur.
  return static_cast<int32_t>(static_cast<double>(angle) * 32768.0 / 3.141592653589793);
}

SampleResult DemodulateSample(DemodBank& bank, int ch, int32_t n, int32_t w,
                              const BlockSettings& s) {
  SideChain& c = bank.channel(ch);
  SampleResult r;

  r.inSample = WrapShl(w, s.preGain) >> kWordShift;
  const int32_t band = c.bpf30k.Process(r.inSample);
  r.carrierBand = band >> kWordShift;

  // The table index follows the frame number within the block, so oscPeriod must be nonzero.
  const int32_t k = n % bank.oscPeriod;
  int32_t i, q;
  // Bits 0 to 7 of w are not sample bits and are cleared before the gain could shift them up into
  // the low byte.
  const int32_t lowByte = c.fine ? FineLowByte(WrapShl(w & ~0xFF, s.preGain)) : 0;
  if (c.fine) {
    const int64_t fineBand = FineCarrierBand(band, c.bpfLow->Process(lowByte));
    const int64_t cosProduct = FineProduct(bank.oscCos[k], fineBand);
    const int64_t sinProduct = FineProduct(bank.oscSin[k], fineBand);
    i = FineIQ(c.lpfI.Process(FineProductHigh(cosProduct)),
               c.lpfILow->Process(FineProductLow(cosProduct)));
    q = FineIQ(c.lpfQ.Process(FineProductHigh(sinProduct)),
               c.lpfQLow->Process(FineProductLow(sinProduct)));
  } else {
    i = c.lpfI.Process(WrapMul(bank.oscCos[k], r.carrierBand) >> kWordShift);
    q = c.lpfQ.Process(WrapMul(bank.oscSin[k], r.carrierBand) >> kWordShift);
  }
  const int32_t i16 = i >> kWordShift;
  const int32_t q16 = q >> kWordShift;
  r.power = WrapAdd(WrapMul(i16, i16), WrapMul(q16, q16));

  // With the gate off or the power not above threshold squared (10000 at 100), the old phase is
  // held: the step is 0 and the filters below still run.
  int32_t theta = c.prevPhase;
  if (bank.carrierGate.load(std::memory_order_relaxed) &&
      r.power > WrapMul(s.threshold, s.threshold)) {
    theta = PhaseOfIQ(i, q);
    r.phaseMeasured = true;
  }
  // A move from 30000 to -30000 is -60000, which wraps to 5536, the short way round.
  const int32_t d = WrapPhaseStep(theta - c.prevPhase);
  c.prevPhase = theta;

  const int32_t u = c.lpfDiff.Process(d);
  if (c.fine) {
    const int32_t v = c.lpfSum.Process(r.inSample);
    const int32_t vLow = c.lpfSumLow->Process(lowByte);
    // The step works on copies of the section states, so both must be stored back or the next
    // sample would start from old history.
    aiir::State eq = c.eqDiff.state();
    biir::State hp = c.hpfDiff.state();
    r.diffTerm = ProcessEach(c.DiffTail(), FinePathStep(eq, c.eqDiff.table(), hp, c.hpfDiff.table(),
                                                        kFineDiffKeep, FineDiffInput(u)));
    c.eqDiff.setState(eq);
    c.hpfDiff.setState(hp);
    eq = c.eqSum.state();
    hp = c.hpfSum.state();
    const int32_t y = FinePathStep(eq, c.eqSum.table(), hp, c.hpfSum.table(), kFineSumKeep,
                                   FineSumInput(v, vLow));
    c.eqSum.setState(eq);
    c.hpfSum.setState(hp);
    const int32_t delayed = ProcessEach(c.SumTail(), y);
    r.sumTerm = delayed >> kSumTermShift;
    const int64_t scaledSum = FineScaledSum(ch == 0 ? s.sepL : s.sepR, delayed);
    r.front = SaturatedWord(scaledSum + r.diffTerm, c.clipped[0]);
    r.rear = SaturatedWord(scaledSum - r.diffTerm, c.clipped[1]);
    return r;
  }
  int32_t t;
  if (c.documented) {
    t = c.documented->Process(u);
  } else {
    const int32_t e = c.eqDiff.Process(u >> kWordShift);
    // The shift up drops high bits and the shift down extends the sign, so an oversized value
    // wraps here; subtracting the fraction keeps the same whole-unit bits at any table scale.
    t = WrapShl(e, kDiffKeepShift - c.eqDiff.fraction()) >> kWordShift;
  }
  r.diffTerm = ProcessEach(c.DiffTail(), WrapShl(c.hpfDiff.Process(t), kWordShift));

  const int32_t v = c.lpfSum.Process(r.inSample);
  const int32_t e2 = c.eqSum.Process(v >> kWordShift);
  const int32_t t2 = WrapShl(e2, kSumKeepShift - c.eqSum.fraction()) >> kWordShift;
  const int32_t y = WrapShl(c.hpfSum.Process(t2), kWordShift);
  r.sumTerm = ProcessEach(c.SumTail(), y) >> kSumTermShift;

  const int32_t sep = ch == 0 ? s.sepL : s.sepR;
  if (c.saturate) {
    // 64 bits are needed: sumTerm can reach 2^26, and 100 times that is beyond int32.
    r.front = SaturatedWord(int64_t{sep} * r.sumTerm + r.diffTerm, c.clipped[0]);
    r.rear = SaturatedWord(int64_t{sep} * r.sumTerm - r.diffTerm, c.clipped[1]);
    return r;
  }
  const int32_t scaledSum = WrapMul(sep, r.sumTerm);
  r.front = WrapAdd(scaledSum, r.diffTerm);
  r.rear = WrapSub(scaledSum, r.diffTerm);
  return r;
}

}  // namespace quadrion
