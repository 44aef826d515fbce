// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The difference path for records cut as the disc format is described
// (dsp/difference_model.h): the FM/PM transition's de-emphasis and the
// sliding-shelf expander in place of the playback equaliser, then the same
// high-pass. The sum path is the chain's own: the de-emphasis keeps the
// playback curve's group delay (dsp/transition_deemphasis.h), so the aligned
// sum delay is the same for both models.
#include <cstdint>
#include <span>

#include "demod/chain_shifts.h"
#include "demod/recursive_sections.h"
#include "dsp/shelf_expander.h"
#include "dsp/simd_level.h"
#include "dsp/transition_deemphasis.h"
#include "dsp/wrap.h"

namespace quadrion {

struct DiffPathModel;

// A side's blocks of the documented difference path, built at a vector level,
// as a stage (demod/chain_stages.h) in place of eqDiff: it takes the lpfDiff
// output and gives the 16 bits the high-pass takes (bits 2 to 17 of the
// expander's whole units, as the equaliser's path keeps its own).
struct DocumentedDiffPath {
  DocumentedDiffPath(const DiffPathModel& model, SimdLevel level);
  void Reset() {
    deemphasis.Reset();
    expander.Reset();
  }
  int32_t Process(int32_t u) { return Keep(expander.process(deemphasis.process(u))); }
  void Process(std::span<const int32_t> in, std::span<int32_t> out) {
    const int count = static_cast<int>(in.size());
    deemphasis.processBlock(in.data(), out.data(), count);
    expander.processBlock(out.data(), out.data(), count);
    for (int n = 0; n < count; ++n) out[n] = Keep(out[n]);
  }

  // Two sides' paths over `count` samples each: the same as Process on each.
  static void ProcessPair(DocumentedDiffPath& a, std::span<const int32_t> inA,
                          std::span<int32_t> outA, DocumentedDiffPath& b,
                          std::span<const int32_t> inB, std::span<int32_t> outB) {
    const int count = static_cast<int>(inA.size());
    a.deemphasis.processBlock(inA.data(), outA.data(), count);
    b.deemphasis.processBlock(inB.data(), outB.data(), count);
    ShelfExpander::ProcessPair(a.expander, outA.data(), outA.data(), b.expander, outB.data(),
                               outB.data(), count);
    for (int n = 0; n < count; ++n) outA[n] = Keep(outA[n]);
    for (int n = 0; n < count; ++n) outB[n] = Keep(outB[n]);
  }

  TransitionDeemphasis deemphasis;
  ShelfExpander expander;

 private:
  static int32_t Keep(int32_t x) {
    return WrapShl(x, kDiffKeepShift - kTransitionOutBits) >> kWordShift;
  }
};

// The sections of sides[0 .. sideCount - 1], each of which has its documented
// difference path: the difference path through the de-emphasis, the expander
// and hpfDiff, the sum path through eqSum and hpfSum, with the outputs of
// RecursiveSectionsFn (difference bits 2 to 17 of the expander's whole units,
// sum as the split sections keep them). Allocates nothing.
void RunDocumentedSections(const SidePaths* sides, int sideCount, int count);

}  // namespace quadrion
