// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The recursive sections of a side's two paths (equaliser, then high-pass) over
// a chunk of frames, for one side or both at once. Each section's arithmetic is
// its stage's Process() (dsp/section_step.h), over the table the stage bound,
// so the bits are the same.
#include <cstdint>

#include "demod/side_chain.h"
#include "dsp/simd_level.h"

namespace quadrion {

// One side's sections and the chunk arrays they read and write. lpfDiff and
// lpfSum hold the low-pass outputs (scaled by 65536) entering the equalisers.
// diffOut receives the difference path's high-pass output, sumOut the sum
// path's before its delay: low 32 bits shifted left by 16. The difference path
// keeps bits 2 to 17 of its equaliser output, the sum path bits 0 to 15. No
// output array may be an input array.
struct SidePaths {
  SideChain* side;
  const int32_t* lpfDiff;
  const int32_t* lpfSum;
  int32_t* diffOut;
  int32_t* sumOut;
};

// Runs the sections of sides[0 .. sideCount - 1] (sideCount 1 or 2); two sides
// at once overlap their feedback latencies. RecursiveSectionsAt gives the
// version compiled for a vector level.
using RecursiveSectionsFn = void (*)(const SidePaths* sides, int sideCount, int count);
RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level);

}  // namespace quadrion
