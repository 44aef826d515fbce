// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One step of the second-order recursive sections, written once over a word
// type: a scalar 64-bit word, or a vector whose lanes carry independent
// sections. All sums wrap modulo 2^64; the coefficients are 32-bit values,
// sign-extended. The right shifts are arithmetic (they floor).
#include <cstdint>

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
  typedef uint64_t U __attribute__((vector_size(8 * N)));
  typedef int64_t I __attribute__((vector_size(8 * N)));
  struct Coef {
    U full;  // c sign-extended
  };
  static Coef MakeCoef(int32_t c) {
    Coef k;
    for (int i = 0; i < N; ++i) {
      k.full[i] = static_cast<uint64_t>(int64_t{c});
    }
    return k;
  }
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

}  // namespace quadrion

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
