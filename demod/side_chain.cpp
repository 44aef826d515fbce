// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/side_chain.h"

#include "demod/chain_shifts.h"
#include "demod/demod_bank.h"
#include "demod/documented_path.h"

namespace quadrion {

namespace {
// The default chain keeps its bytes: whole units in the equalisers.
int32_t EqFraction(const ChainOptions& o, int side) {
  // Decided per side: with the other options at their defaults, a changed sumDelay[0] gives side 0
  // kEqFractionBits while side 1 stays at 0.
  return o.wide || o.sumDelay[side] != kSumDelayLength || o.diffPath.eq != DiffEq::kSpecified
             ? kEqFractionBits
             : 0;
}
}  // namespace

SideChain::SideChain(const DemodTables& t, const ChainOptions& o, int side, SimdLevel level)
    : bpf30k(o.wide ? t.qBpfWide.data() : t.qBpf30k.data(), level),
      lpfI(o.wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfQ(o.wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level),
      lpfDiff(t.qLpfAudio.data(), level),
      eqDiff(t.qEq.data(), EqFraction(o, side)),
      hpfDiff(t.qHpf.data()),
      lpfSum(t.qLpfAudio.data(), level),
      eqSum(t.qEq.data(), EqFraction(o, side)),
      hpfSum(t.qHpf.data()),
      sumDelay(SplitSumDelay(o.sumDelay[side]).line),
      sumFraction(SplitSumDelay(o.sumDelay[side]), level),
      saturate(o.saturate) {
  // The documented path takes precedence: when fineWords is set too, none of the low-byte filters
  // below is built.
  if (o.diffPath.eq == DiffEq::kDocumented) {
    documented = std::make_unique<DocumentedDiffPath>(o.diffPath, level);
  } else if (o.fineWords) {
    // Each low filter has the same table as its main counterpart, so the two outputs can be added
    // with the main one weighted by 256: an lpfSum of 65536 and a low output of 0 make 256 in
    // FineSumInput, one unit with 8 fraction bits.
    lpfSumLow = std::make_unique<FirStage>(t.qLpfAudio.data(), level);
    bpfLow = std::make_unique<FirStage>(o.wide ? t.qBpfWide.data() : t.qBpf30k.data(), level);
    lpfILow = std::make_unique<FirStage>(o.wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level);
    lpfQLow = std::make_unique<FirStage>(o.wide ? t.qLpfIQWide.data() : t.qLpfIQ.data(), level);
    fine = true;
  }
}

SideChain::~SideChain() = default;

void SideChain::Reset() {
  ResetEach(std::tie(bpf30k, lpfI, lpfQ, lpfDiff, eqDiff, hpfDiff, lpfSum, eqSum, hpfSum));
  ResetEach(DiffTail());
  ResetEach(SumTail());
  if (documented) documented->Reset();
  // These pointers are null unless the fine branch of the constructor ran.
  for (auto* low : {lpfSumLow.get(), bpfLow.get(), lpfILow.get(), lpfQLow.get()}) {
    if (low) low->Reset();
  }
  // Only running state is cleared; saturate and fine are configuration and keep their values.
  prevPhase = 0;
  clipped = {};
}

}  // namespace quadrion
