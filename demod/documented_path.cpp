// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/documented_path.h"

#include "demod/chain_shifts.h"
#include "demod/chunk_chain.h"
#include "demod/demod_bank.h"
#include "demod/side_chain.h"
#include "demod/stream_format.h"
#include "dsp/wrap.h"

namespace quadrion {

// Runs the sections after the low-passes for one or two sides over a block, with the documented
// de-emphasis and expander, designed here from the model at the stream's rate, standing in for
// eqDiff. The difference goes from lpfDiff into diffOut and the sum from lpfSum into sumOut.
// Histories stay in each side's stages, so blocks must follow in order.
DocumentedDiffPath::DocumentedDiffPath(const DiffPathModel& model, SimdLevel level)
    : deemphasis(DesignTransition(model.transitionHz, kSampleRate), level),
      expander(DesignExpander(model.referenceHz, model.attackMs, model.releaseMs, kSampleRate),
               level) {}

void RunDocumentedSections(const SidePaths* sides, int sideCount, int count) {
  const auto span = static_cast<size_t>(count);
  // The difference: the documented stage in diffOut (two sides' together),
  // then the high-pass.
  if (sideCount == 2) {
    // sideCount must be 1 or 2, since the other branch fills only side 0's diffOut.
    DocumentedDiffPath::ProcessPair(*sides[0].side->documented, std::span(sides[0].lpfDiff, span),
                                    std::span(sides[0].diffOut, span), *sides[1].side->documented,
                                    std::span(sides[1].lpfDiff, span),
                                    std::span(sides[1].diffOut, span));
  } else {
    sides[0].side->documented->Process(std::span(sides[0].lpfDiff, span),
                                       std::span(sides[0].diffOut, span));
  }
  for (int k = 0; k < sideCount; ++k) {
    const SidePaths& p = sides[k];
    SideChain& ch = *p.side;
    // Works in place: each 16-bit value is read before its filtered result, moved up 16 bits,
    // replaces it.
    for (int n = 0; n < count; ++n)
      p.diffOut[n] = WrapShl(ch.hpfDiff.Process(p.diffOut[n]), kWordShift);
    const int32_t fraction = ch.eqSum.fraction();
    for (int n = 0; n < count; ++n) {
      const int32_t e = ch.eqSum.Process(p.lpfSum[n] >> kWordShift);
      // Same scaling as the sum path in DemodulateSample, so both give the same bits.
      const int32_t t = WrapShl(e, kSumKeepShift - fraction) >> kWordShift;
      p.sumOut[n] = WrapShl(ch.hpfSum.Process(t), kWordShift);
    }
  }
}

}  // namespace quadrion
