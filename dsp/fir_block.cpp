// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/fir_block.h"

#include <cstring>

#include "dsp/simd_level.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quadrion {

namespace {

constexpr int kHalf = kFirBlockTaps / 2;

// Nonzero unless v fits 16 bits: adding 2^15 maps -32768..32767 to 0..65535.
inline uint32_t OutsideInt16(int32_t v) {
  return (static_cast<uint32_t>(v) + 0x8000u) & 0xFFFF0000u;
}
// Nonzero unless v fits 15 bits (-16384..16383).
inline uint32_t OutsideInt15(int32_t v) {
  return (static_cast<uint32_t>(v) + 0x4000u) & 0xFFFF8000u;
}

// A word of two 16-bit halves, the low one first.
inline uint32_t Word(int32_t lo, int32_t hi) {
  return (static_cast<uint32_t>(lo) & 0xFFFFu) | (static_cast<uint32_t>(hi) << 16);
}

// The two 16-bit products of a pair word and a coefficient pair word, summed.
inline uint32_t PairProduct(uint32_t a, uint32_t b) {
  const auto lo = static_cast<int32_t>(static_cast<int16_t>(a & 0xFFFFu)) *
                  static_cast<int32_t>(static_cast<int16_t>(b & 0xFFFFu));
  const auto hi = static_cast<int32_t>(static_cast<int16_t>(a >> 16)) *
                  static_cast<int32_t>(static_cast<int16_t>(b >> 16));
  return static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi);
}

// Output n of the 16-bit kernel: the pair word at n + 49 with w[0], and the one
// at n + 50 - 2j with w[j] for j = 1 to 25.
inline int32_t PairSum(const uint32_t* pairs, const uint32_t* w, int n) {
  uint32_t acc = PairProduct(pairs[n + kFirBlockTaps - 2], w[0]);
  for (int j = 1; j < kFirCoefPairs; ++j) {
    acc += PairProduct(pairs[n + kFirBlockTaps - 1 - 2 * j], w[j]);
  }
  return static_cast<int32_t>(acc);
}

// Output n of the folded kernel; c holds the first 26 coefficients.
inline int32_t SymmetricSum(const uint32_t* x, const uint32_t* c, int n) {
  uint32_t acc = c[kHalf] * x[n + kHalf];
  for (int i = 0; i < kHalf; ++i) acc += c[i] * (x[n + kFirBlockTaps - 1 - i] + x[n + i]);
  return static_cast<int32_t>(acc);
}

}  // namespace

namespace fir_baseline {
namespace {
#if defined(__SSE2__)
struct Words {
  using V = __m128i;
  static constexpr int kLanes = 4;
  static V Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
  static V MaddAdd(V acc, V a, V b) { return Add(acc, Madd(a, b)); }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V AddHalves(V a, V b) { return _mm_add_epi16(a, b); }
  static V LowHalf(V a) { return _mm_and_si128(a, _mm_set1_epi32(0xFFFF)); }
  static void Store(int32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
  static void InOrder(V& v) { __asm__("" : "+v"(v)); }
};
#else
struct Words {  // no vectors: one output at a time
  using V = uint32_t;
  static constexpr int kLanes = 1;
  static V Set1(uint32_t v) { return v; }
  static V Load(const uint32_t* p) { return *p; }
  static V Madd(V a, V b) { return PairProduct(a, b); }
  static V MaddAdd(V acc, V a, V b) { return acc + PairProduct(a, b); }
  static V Add(V a, V b) { return a + b; }
  static V AddHalves(V a, V b) {
    return ((a & 0xFFFF0000u) + (b & 0xFFFF0000u)) | ((a + b) & 0xFFFFu);
  }
  static V LowHalf(V a) { return a & 0xFFFFu; }
  static void Store(int32_t* p, V v) { *p = static_cast<int32_t>(v); }
  static void InOrder(V&) {}
};
#endif
#include "dsp/fir_block.inc"
}  // namespace
}  // namespace fir_baseline

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_BEGIN_AVX2
namespace fir_avx2 {
namespace {
struct Words {
  using V = __m256i;
  static constexpr int kLanes = 8;
  static V Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
  static V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V MaddAdd(V acc, V a, V b) { return Add(acc, Madd(a, b)); }
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V AddHalves(V a, V b) { return _mm256_add_epi16(a, b); }
  static V LowHalf(V a) { return _mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)); }
  static void Store(int32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
  static void InOrder(V& v) { __asm__("" : "+v"(v)); }
};
#include "dsp/fir_block.inc"
}  // namespace
}  // namespace fir_avx2
QUADRION_END_LEVEL

QUADRION_BEGIN_AVX512
namespace fir_avx512 {
namespace {
struct Words {
  using V = __m512i;
  static constexpr int kLanes = 16;
  static V Set1(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static V Madd(V a, V b) { return _mm512_madd_epi16(a, b); }
  static V MaddAdd(V acc, V a, V b) { return Add(acc, Madd(a, b)); }
  static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  static V AddHalves(V a, V b) { return _mm512_add_epi16(a, b); }
  static V LowHalf(V a) { return _mm512_and_si512(a, _mm512_set1_epi32(0xFFFF)); }
  static void Store(int32_t* p, V v) { _mm512_storeu_si512(p, v); }
  static void InOrder(V& v) { __asm__("" : "+v"(v)); }
};
#include "dsp/fir_block.inc"
}  // namespace
}  // namespace fir_avx512
QUADRION_END_LEVEL

// The same with the multiply-add and the sum in one instruction (vpdpwssd):
// its 32-bit sums wrap (it is not the saturating form), so the bits are the
// same.
QUADRION_BEGIN_AVX512VNNI
namespace fir_avx512vnni {
namespace {
struct Words : fir_avx512::Words {
  static V MaddAdd(V acc, V a, V b) { return _mm512_dpwssd_epi32(acc, a, b); }
};
#include "dsp/fir_block.inc"
}  // namespace
}  // namespace fir_avx512vnni
QUADRION_END_LEVEL
#endif

const FirKernels& FirKernelsAt(SimdLevel level) {
  static const PerLevel<const FirKernels*> kTable =
      QUADRION_PER_LEVEL(&fir_baseline::kKernels, &fir_avx2::kKernels, &fir_avx512::kKernels,
                         &fir_avx512vnni::kKernels);
  return *AtLevel(kTable, level);
}

FirTableWords FirTableWordsOf(const int32_t* coef, bool symmetric) {
  FirTableWords t{};
  t.pairs[0] = Word(coef[0], 0);
  for (int j = 1; j < kFirCoefPairs; ++j) t.pairs[j] = Word(coef[2 * j - 1], coef[2 * j]);
  if (symmetric) {
    for (int m = 0; m < kFirFoldedPairs; ++m) t.folded[m] = Word(coef[2 * m], coef[2 * m + 1]);
  }
  return t;
}

bool FitsInt16(const int32_t* v, int n) {
  uint32_t outside = 0;
  for (int i = 0; i < n; ++i) outside |= OutsideInt16(v[i]);
  return outside == 0;
}

}  // namespace quadrion
