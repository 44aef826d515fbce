// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/side_chain.h"

#include "demod/chain_shifts.h"
#include "demod/demod_bank.h"

namespace quadrion {

namespace {
// The default chain keeps its bytes: whole units in the equalisers.
int32_t EqFraction(double sumDelay, bool wide) {
  return wide || sumDelay != kSumDelayLength ? kEqFractionBits : 0;
}
}  // namespace

SideChain::SideChain(const DemodTables& t, double sumDelayLength, bool wide, SimdLevel level)
    : bpf30k(wide ? t.qBpfWide.data() : t.qBpf30k.data(), level),
      lpfI(wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfQ(wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfDiff(t.qLpfAudio.data(), level),
      eqDiff(t.qEq.data(), EqFraction(sumDelayLength, wide)),
      hpfDiff(t.qHpf.data()),
      lpfSum(t.qLpfAudio.data(), level),
      eqSum(t.qEq.data(), EqFraction(sumDelayLength, wide)),
      hpfSum(t.qHpf.data()),
      sumDelay(SplitSumDelay(sumDelayLength).line),
      sumFraction(SplitSumDelay(sumDelayLength).taps, SplitSumDelay(sumDelayLength).fraction,
                  level) {}

void SideChain::Reset() {
  ResetEach(std::tie(bpf30k, lpfI, lpfQ, lpfDiff, eqDiff, hpfDiff, lpfSum, eqSum, hpfSum));
  ResetEach(DiffTail());
  ResetEach(SumTail());
  prevPhase = 0;
}

}  // namespace quadrion
