// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One step of the second-order recursive sections, written once over a word
// type: a scalar 64-bit word, or a vector whose lanes carry independent
// sections. All sums wrap modulo 2^64; the coefficients are 32-bit values,
// sign-extended. The right shifts are arithmetic (they floor).
#include <cstdint>

#include "dsp/simd_level.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Vectors pass by value only between always-inline functions: no ABI is
// involved.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace quadrion {

// A plain 64-bit word.
struct ScalarWord {
  using U = uint64_t;
  struct Coef {
    uint64_t c;
  };
  static Coef MakeCoef(int32_t c) { return {static_cast<uint64_t>(int64_t{c})}; }
  static U FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(U v) { return static_cast<int64_t>(v); }
  // Low 64 bits of y * c.
  static U Mul(U y, Coef c) { return y * c.c; }
  // Low 32 bits of y * c, sign-extended.
  static U Mul32(U y, Coef c) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y * c.c))});
  }
  // Low 32 bits of y << s, sign-extended.
  static U Shl32(U y, int s) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y) << s)});
  }
  static U Sra(U v, int s) { return static_cast<uint64_t>(static_cast<int64_t>(v) >> s); }
  // An empty statement that the compiler must assume changes v: it keeps a
  // partial sum from being regrouped.
  static void Settle([[maybe_unused]] U& v) {
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// N sections in the 64-bit lanes of a vector (N = 2 or 4), for kernels
// compiled for AVX-512, which has 64-bit lane products and arithmetic shifts.
// (Building the feedback's 64-bit products from 32 x 32 -> 64 ones shortens
// their latency on paper, but measured no faster than the plain product.)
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
  // Clang takes no vector register constraint outside a function compiled
  // for the level, which this one is not: there the order is left to it.
  static void Settle([[maybe_unused]] U& v) {
#if !defined(__clang__)
    __asm__("" : "+v"(v));
#endif
  }
};

// N sections in the 64-bit lanes of a vector (N = 2: 128 bits, N = 4: 256),
// for kernels compiled for AVX2, which has neither 64-bit lane products nor
// 64-bit arithmetic shifts: each product is built from two 32 x 32 -> 64 ones,
// each shift from 32-bit lane shifts. Its functions carry AVX2's target, so a
// kernel that uses the type is compiled for AVX2 or above.
QUADRION_BEGIN_AVX2
template <int N>
struct Avx2LaneWord {
  static_assert(N == 2 || N == 4);
  static constexpr int kLanes = N;
  typedef uint64_t U __attribute__((vector_size(8 * N)));
  typedef int64_t I __attribute__((vector_size(8 * N)));
  struct Coef {
    U full;  // c sign-extended
    U high;  // c in the high half
  };
  static Coef MakeCoef(int32_t c) {
    Coef k;
    for (int i = 0; i < N; ++i) SetLane(k, i, c);
    return k;
  }
  // Lane i of k to c.
  static void SetLane(Coef& k, int i, int32_t c) {
    k.full[i] = static_cast<uint64_t>(int64_t{c});
    k.high[i] = static_cast<uint64_t>(static_cast<uint32_t>(c)) << 32;
  }
  static uint64_t FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(uint64_t v) { return static_cast<int64_t>(v); }
  // Signed low 32 bits of a times those of b, as 64 bits.
  static U MulSigned(U a, U b) {
    if constexpr (N == 4) {
      return (U)_mm256_mul_epi32((__m256i)a, (__m256i)b);
    } else {
      return (U)_mm_mul_epi32((__m128i)a, (__m128i)b);
    }
  }
  // The low 32 bits of the products of each 32-bit half.
  static U MulHalves(U a, U b) {
    if constexpr (N == 4) {
      return (U)_mm256_mullo_epi32((__m256i)a, (__m256i)b);
    } else {
      return (U)_mm_mullo_epi32((__m128i)a, (__m128i)b);
    }
  }
  // y = h 2^32 + l with l signed (so h rounded: the high half of y + 2^31):
  // y c = l c + ((h c) << 32), of whose second product only the low 32 bits
  // count, and the low half of c.high is 0.
  static U Mul(U y, Coef c) { return MulSigned(y, c.full) + MulHalves(y + 0x80000000u, c.high); }
  static U Mul32(U y, Coef c) { return Sra(MulSigned(y, c.full) << 32, 32); }
  // The low 32 bits of y * c in the low half; the high half undefined.
  static U MulLow32(U y, Coef c) { return MulHalves(y, c.full); }
  static U Shl32(U y, int s) { return Sra(y << (32 + s), 32); }
  // Each lane's high word shifted in 32 bits, its low word from the logical
  // 64-bit shift (s up to 32), or from the high word's shift (s beyond).
  static U Sra(U v, int s) {
    if constexpr (N == 4) {
      const __m256i m = (__m256i)v;
      if (s <= 32) {
        return (U)_mm256_blend_epi32(_mm256_srl_epi64(m, _mm_cvtsi32_si128(s)),
                                     _mm256_sra_epi32(m, _mm_cvtsi32_si128(s)), 0xAA);
      }
      const __m256i low =
          _mm256_shuffle_epi32(_mm256_sra_epi32(m, _mm_cvtsi32_si128(s - 32)), 0xF5);
      return (U)_mm256_blend_epi32(low, _mm256_srai_epi32(m, 31), 0xAA);
    } else {
      const __m128i m = (__m128i)v;
      if (s <= 32) {
        return (U)_mm_blend_epi32(_mm_srl_epi64(m, _mm_cvtsi32_si128(s)),
                                  _mm_sra_epi32(m, _mm_cvtsi32_si128(s)), 0xA);
      }
      const __m128i low = _mm_shuffle_epi32(_mm_sra_epi32(m, _mm_cvtsi32_si128(s - 32)), 0xF5);
      return (U)_mm_blend_epi32(low, _mm_srai_epi32(m, 31), 0xA);
    }
  }
  static void Settle([[maybe_unused]] U& v) {
#if !defined(__clang__)
    __asm__("" : "+x"(v));
#endif
  }
};
QUADRION_END_LEVEL

#endif

// The five coefficients of a section, as a word type wants them.
template <class W>
struct SectionCoefs {
  typename W::Coef c[5];
  SectionCoefs() = default;
  explicit SectionCoefs(const int32_t* q) {
    for (int i = 0; i < 5; ++i) c[i] = W::MakeCoef(q[i]);
  }
};

// Direct form I (aiir), coefficients c0..c2 feed-forward, c3 and c4 feedback.
// The terms that depend only on the inputs: the input term is a 32-bit product
// (it wraps for inputs beyond 16 bits), the others keep their low 64 bits.
template <class W>
inline __attribute__((always_inline)) typename W::U AiirFeedForward(typename W::U x,
                                                                    typename W::U x1,
                                                                    typename W::U x2,
                                                                    const SectionCoefs<W>& k) {
  return W::Mul32(x, k.c[0]) + W::Mul(x1, k.c[1]) + W::Mul(x2, k.c[2]);
}

// The output from the feed-forward sum and the two previous outputs. The sums
// wrap, so their order leaves the bits alone; the y2 term, known a step early,
// is added first, so that the path from one output to the next is one product,
// one sum and the shift.
template <class W>
inline __attribute__((always_inline)) typename W::U AiirOutput(typename W::U ff, typename W::U y1,
                                                               typename W::U y2,
                                                               const SectionCoefs<W>& k,
                                                               int shift) {
  typename W::U early = ff + W::Mul(y2, k.c[4]);
  W::Settle(early);
  return W::Sra(early + W::Mul(y1, k.c[3]), shift);
}

// Direct form II (biir), coefficients c0 and c1 feedback, c2..c4 feed-forward.
// The new node from input x: x << shift in 32 bits (exact for 16-bit inputs).
// As in AiirOutput, the w1 term comes last.
template <class W>
inline __attribute__((always_inline)) typename W::U BiirNode(typename W::U x, typename W::U w1,
                                                             typename W::U w2,
                                                             const SectionCoefs<W>& k, int shift) {
  typename W::U early = W::Shl32(x, shift) + W::Mul(w2, k.c[1]);
  W::Settle(early);
  return W::Sra(early + W::Mul(w1, k.c[0]), shift);
}

// The output from the new node and the two before it.
template <class W>
inline __attribute__((always_inline)) typename W::U BiirOutput(typename W::U w, typename W::U w1,
                                                               typename W::U w2,
                                                               const SectionCoefs<W>& k,
                                                               int shift) {
  return W::Sra(W::Mul(w, k.c[2]) + W::Mul(w1, k.c[3]) + W::Mul(w2, k.c[4]), shift);
}

// BiirOutput << up, of which only the low 32 bits of each word are defined.
// With up the section's shift, they are the low 32 bits of the sum with its
// low `shift` bits cleared, which depend only on the products' low 32 bits:
// words that have cheap 32-bit products (MulLow32) compute those alone.
template <class W>
inline __attribute__((always_inline)) typename W::U BiirOutputShifted(typename W::U w,
                                                                      typename W::U w1,
                                                                      typename W::U w2,
                                                                      const SectionCoefs<W>& k,
                                                                      int shift, int up) {
  if constexpr (requires(typename W::U y, typename W::Coef c) { W::MulLow32(y, c); }) {
    if (shift == up) {
      const typename W::U sum =
          W::MulLow32(w, k.c[2]) + W::MulLow32(w1, k.c[3]) + W::MulLow32(w2, k.c[4]);
      return sum & static_cast<uint64_t>(0xFFFFFFFFu << shift);
    }
  }
  return BiirOutput<W>(w, w1, w2, k, shift) << up;
}

}  // namespace quadrion

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
