// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Words whose 64-bit lanes carry independent recursive sections, one kind per
// vector level, each with the sections' step (dsp/section_step.inc) in its
// level's namespace: section_avx2::LaneWord, section_avx512::LaneWord<N>.
// Everything here is compiled inside its level's target region, so a kernel
// over one of these words is written in the same region (and namespace).
#include <cstdint>

#include "dsp/simd_level.h"

#if QUADRION_HAVE_SIMD_LEVELS
#include <immintrin.h>

// Vectors pass by value only between always-inline functions: no ABI is
// involved.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

QUADRION_BEGIN_AVX2
namespace quadrion::section_avx2 {

// Four sections in the 64-bit lanes of a 256-bit vector. AVX2 has neither
// 64-bit lane products nor 64-bit arithmetic shifts: each product is built
// from two 32-bit ones, each shift from 32-bit lane shifts.
struct LaneWord {
  static constexpr int kLanes = 4;
  typedef uint64_t U __attribute__((vector_size(32)));
  struct Coef {
    U full;  // c sign-extended
    U high;  // c in the high half, 0 in the low
  };
  static Coef MakeCoef(int32_t c) {
    Coef k;
    for (int i = 0; i < kLanes; ++i) SetLane(k, i, c);
    return k;
  }
  // Lane i of k to c.
  static void SetLane(Coef& k, int i, int32_t c) {
    k.full[i] = static_cast<uint64_t>(int64_t{c});
    k.high[i] = static_cast<uint64_t>(static_cast<uint32_t>(c)) << 32;
  }
  static uint64_t FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(uint64_t v) { return static_cast<int64_t>(v); }
  // The signed low halves' product, as 64 bits.
  static U MulSigned(U a, U b) { return (U)_mm256_mul_epi32((__m256i)a, (__m256i)b); }
  // The low 32 bits of the products of each half.
  static U MulHalves(U a, U b) { return (U)_mm256_mullo_epi32((__m256i)a, (__m256i)b); }
  // y = h 2^32 + l with l signed (so h is the high half of y + 2^31):
  // y c = l c + ((h c) << 32), of whose second product only the low 32 bits
  // count.
  static U Mul(U y, Coef c) { return MulSigned(y, c.full) + MulHalves(y + 0x80000000u, c.high); }
  // y * c for y within 32 bits: its low half's product.
  static U MulNarrow(U y, Coef c) { return MulSigned(y, c.full); }
  static U Mul32(U y, Coef c) { return SignExtendLow(MulSigned(y, c.full)); }
  // Each lane's low half, sign-extended.
  static U SignExtendLow(U v) {
    const __m256i m = (__m256i)v;
    return (U)_mm256_blend_epi32(m, _mm256_shuffle_epi32(_mm256_srai_epi32(m, 31), 0xA0), 0xAA);
  }
  // The low 32 bits of y * c in the low half; the high half undefined.
  static U MulLow32(U y, Coef c) { return MulHalves(y, c.full); }
  static U Shl32(U y, int s) { return Sra(y << (32 + s), 32); }
  // Each lane's high half shifted in 32 bits; its low half from the logical
  // 64-bit shift (s up to 32) or from the high half's shift (s beyond).
  static U Sra(U v, int s) {
    const __m256i m = (__m256i)v;
    if (s <= 32) {
      return (U)_mm256_blend_epi32(_mm256_srl_epi64(m, _mm_cvtsi32_si128(s)),
                                   _mm256_sra_epi32(m, _mm_cvtsi32_si128(s)), 0xAA);
    }
    const __m256i low = _mm256_shuffle_epi32(_mm256_sra_epi32(m, _mm_cvtsi32_si128(s - 32)), 0xF5);
    return (U)_mm256_blend_epi32(low, _mm256_srai_epi32(m, 31), 0xAA);
  }
  static void Settle(U& v) { __asm__("" : "+x"(v)); }
};

#include "dsp/section_step.inc"

}  // namespace quadrion::section_avx2
QUADRION_END_LEVEL

QUADRION_BEGIN_AVX512
namespace quadrion::section_avx512 {

// N sections in the 64-bit lanes of a vector (N = 2, 4 or 8), with AVX-512's
// 64-bit lane products and arithmetic shifts. (Building the feedback's 64-bit
// products from 32 x 32 -> 64 ones shortens their latency on paper, but
// measured no faster than the plain product.)
template <int N>
struct LaneWord {
  static constexpr int kLanes = N;
  typedef uint64_t U __attribute__((vector_size(8 * N)));
  typedef int64_t I __attribute__((vector_size(8 * N)));
  struct Coef {
    U full;  // c sign-extended
  };
  static Coef MakeCoef(int32_t c) {
    Coef k;
    for (int i = 0; i < N; ++i) SetLane(k, i, c);
    return k;
  }
  // Lane i of k to c.
  static void SetLane(Coef& k, int i, int32_t c) { k.full[i] = static_cast<uint64_t>(int64_t{c}); }
  static uint64_t FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(uint64_t v) { return static_cast<int64_t>(v); }
  static U Mul(U y, Coef c) { return y * c.full; }
  static U Mul32(U y, Coef c) { return (U)((I)((y * c.full) << 32) >> 32); }
  static U Shl32(U y, int s) { return (U)((I)(y << (32 + s)) >> 32); }
  static U Sra(U v, int s) { return (U)((I)v >> s); }
  static void Settle(U& v) { __asm__("" : "+v"(v)); }
};

#include "dsp/section_step.inc"

}  // namespace quadrion::section_avx512
QUADRION_END_LEVEL

#pragma GCC diagnostic pop
#endif
