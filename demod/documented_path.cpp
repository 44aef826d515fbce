// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/documented_path.h"

#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/demod_bank.h"
#include "demod/side_chain.h"
#include "demod/stream_format.h"
#include "dsp/wrap.h"

namespace quadrion {

DocumentedDiffPath::DocumentedDiffPath(const DiffPathModel& model, SimdLevel level)
    : deemphasis(DesignTransition(model.transitionHz, kSampleRate), level),
      expander(DesignExpander(model.referenceHz, model.attackMs, model.releaseMs, kSampleRate),
               level) {}

void RunDocumentedSections(const SidePaths* sides, int sideCount, int count) {
  for (int k = 0; k < sideCount; ++k) {
    const SidePaths& p = sides[k];
    SideChain& ch = *p.side;
    DocumentedDiffPath& d = *ch.documented;
    // The difference: de-emphasis and expander in diffOut, then the high-pass.
    d.deemphasis.processBlock(p.lpfDiff, p.diffOut, count);
    d.expander.processBlock(p.diffOut, p.diffOut, count);
    for (int n = 0; n < count; ++n) {
      const int32_t t = WrapShl(p.diffOut[n], kDiffKeepShift - kTransitionOutBits) >> kWordShift;
      p.diffOut[n] = WrapShl(ch.hpfDiff.Process(t), kWordShift);
    }
    const int32_t fraction = ch.eqSum.fraction();
    for (int n = 0; n < count; ++n) {
      const int32_t e = ch.eqSum.Process(p.lpfSum[n] >> kWordShift);
      const int32_t t = WrapShl(e, kSumKeepShift - fraction) >> kWordShift;
      p.sumOut[n] = WrapShl(ch.hpfSum.Process(t), kWordShift);
    }
  }
}

}  // namespace quadrion
