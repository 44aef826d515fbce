// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/documented_path.h"

#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/demod_bank.h"
#include "demod/stream_format.h"
#include "dsp/wrap.h"

namespace quadrion {

DocumentedDiffPath::DocumentedDiffPath(const DiffPathModel& model, SimdLevel level)
    : deemphasis(DesignTransition(model.transitionHz, kSampleRate), level),
      expander(DesignExpander(model.referenceHz, model.attackMs, model.releaseMs, kSampleRate),
               level) {}

void RunDocumentedSections(const DemodTables& tables, const SidePaths* sides, int sideCount,
                           int count) {
  const int32_t* hp = tables.qHpf.data();
  const int32_t* eq = tables.qEq.data();
  for (int k = 0; k < sideCount; ++k) {
    const SidePaths& p = sides[k];
    DemodChannel& ch = *p.side;
    DocumentedDiffPath& d = *ch.documented;
    // The difference: de-emphasis and expander in diffOut, then the high-pass.
    d.deemphasis.processBlock(p.lpfDiff, p.diffOut, count);
    d.expander.processBlock(p.diffOut, p.diffOut, count);
    for (int n = 0; n < count; ++n) {
      const int32_t t = WrapShl(p.diffOut[n], kDiffKeepShift - kTransitionOutBits) >> kWordShift;
      p.diffOut[n] =
          WrapShl(Low32(ch.hpfDiff.process(t, hp[0], hp[1], hp[2], hp[3], hp[4])), kWordShift);
    }
    const int32_t fraction = ch.eqSum.fraction();
    for (int n = 0; n < count; ++n) {
      const int32_t e =
          ch.eqSum.process(p.lpfSum[n] >> kWordShift, eq[0], eq[1], eq[2], eq[3], eq[4]);
      const int32_t t = WrapShl(e, kSumKeepShift - fraction) >> kWordShift;
      p.sumOut[n] =
          WrapShl(Low32(ch.hpfSum.process(t, hp[0], hp[1], hp[2], hp[3], hp[4])), kWordShift);
    }
  }
}

}  // namespace quadrion
