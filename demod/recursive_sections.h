#pragma once
// The recursive sections of both paths of both sides (equaliser, then high-pass)
// over a chunk of frames: with AVX-512 the four chains carried in the four 64-bit
// lanes of one vector, otherwise with their input-only terms computed ahead of
// the scalar feedback. Each section's arithmetic is the same 64-bit wrapping
// arithmetic as its process(), so the bits are the same.
#include <cstdint>

#include "demod/demod_bank.h"
#include "dsp/simd_level.h"

namespace quadrion {

// Lane k: 0 left difference, 1 left sum, 2 right difference, 3 right sum.
inline constexpr int kSectionLanes = 4;

// lpf[k] holds the low-pass outputs (scaled by 65536) entering lane k's
// equaliser. out[k] receives the lane's high-pass output, low 32 bits shifted
// left by 16: the difference term for the difference lanes, the sum path's value
// before its delay for the sum lanes. The difference path keeps bits 2 to 17 of
// its equaliser output, the sum path bits 0 to 15. No out array may be one of
// the lpf arrays.
// RecursiveSectionsAt gives the version compiled for a vector level.
using RecursiveSectionsFn = void (*)(DemodBank& bank, const int32_t* const (&lpf)[kSectionLanes],
                                     int32_t* const (&out)[kSectionLanes], int count);
RecursiveSectionsFn RecursiveSectionsAt(SimdLevel level);

}  // namespace quadrion
