// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The carrier phase of (I, Q) without calling atan2 for almost every pair, giving
// exactly what PhaseOfIQ gives for every pair.
//
// An approximation A of atan2 in double is known to lie within kPhaseBound of the
// library's atan2 (both are within 1e-13 of the true angle). The conversion from
// angle to phase (float, * 32768 / pi in double, truncate) never decreases as
// the angle grows, so a lower bound of it at A - bound and an upper bound at
// A + bound (its division replaced by a multiplication, widened by more than
// their difference) bracket the phase at the library's angle: when they agree,
// that is the phase. Otherwise (a pair within the bound of a phase step, a few in
// a hundred million) the library's atan2 decides.
#include <cstdint>

#include "dsp/simd_level.h"

namespace quadrion {

// Marks a phase that the approximation could not settle.
inline constexpr int32_t kPhaseUnsettled = INT32_MIN;

// Same value as PhaseOfIQ(i, q) for every i and q.
int32_t FastPhaseOfIQ(int32_t i, int32_t q);

// phase[n] = PhaseOfIQ(i[n], q[n]) where the approximation settles it, otherwise
// kPhaseUnsettled (also for i = q = 0): PhaseBlockAt gives the loop compiled
// for a level.
using PhaseBlockFn = void (*)(const int32_t* i, const int32_t* q, int32_t* phase, int count);
PhaseBlockFn PhaseBlockAt(SimdLevel level);

}  // namespace quadrion
