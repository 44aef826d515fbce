// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The carrier path with fraction bits (ChainOptions::fineWords): the band-pass
// and the I/Q low-passes of the chain's own take 16-bit inputs, which leave the
// difference path's idle floor at the input's and the mixing's 16-bit steps
// (lines at 6 and 12 kHz on a steady carrier). With fine words a second
// band-pass takes the input's low byte (FineLowByte, as the sum path's second
// low-pass), the mixing products keep kFineBits below the unit, and a second
// low-pass each takes the products' low bytes. Every filter keeps its 16-bit
// input; the sums are joined in 64 bits, and I and Q return to the chain's
// scale (16-bit values << 16) with the bits the low bytes add.
//
// Ranges: the fine carrier band is a 32-bit sum over 2^8 plus a 32-bit sum over
// 2^16, under 2^24; times an oscillator entry (Q15) under 2^39, in 64 bits. A
// product's high part is a 16-bit value, as the chain's own product is, and
// its low byte 0 to 255: the low-passes' inputs keep their ranges. I and Q are
// any int32 pair, which the phase step takes (demod/fast_phase.h).
#include <cstdint>

#include "demod/chain_shifts.h"
#include "demod/fine_sections.h"

namespace quadrion {

// The carrier band with kFineBits below its 16-bit unit, from the band-pass
// outputs of the input's top 16 bits and of its low byte (both scaled by 65536).
inline int64_t FineCarrierBand(int32_t band, int32_t bandLow) {
  return (int64_t{band} * (int64_t{1} << kFineInputBits) + bandLow) >>
         (kWordShift + kFineInputBits - kFineBits);
}

// A mixing product with kFineBits below the unit: the oscillator entry (Q15)
// times the fine carrier band, scaled as the chain's own product.
inline int64_t FineProduct(int32_t osc, int64_t fineBand) {
  return (int64_t{osc} * fineBand) >> kWordShift;
}
// The product's part that the chain's own low-pass takes (its 16-bit value),
// and its low byte, which the second low-pass takes.
inline int32_t FineProductHigh(int64_t product) {
  return static_cast<int32_t>(product >> kFineBits);
}
inline int32_t FineProductLow(int64_t product) {
  return static_cast<int32_t>(product & ((int64_t{1} << kFineBits) - 1));
}

// I (or Q) from the low-pass outputs of a product's two parts: the first
// (scaled by 65536, wrapping in 32 bits as the chain's own) with the second's
// sum scaled down to it, wrapping to 32 bits.
inline int32_t FineIQ(int32_t high, int32_t low) {
  return static_cast<int32_t>(
      static_cast<uint32_t>((int64_t{high} * (int64_t{1} << kFineBits) + low) >> kFineBits));
}

}  // namespace quadrion
