#pragma once
// One step of the second-order recursive sections, written once over a word
// type: a scalar 64-bit word, or a vector whose lanes carry independent
// sections. All sums wrap modulo 2^64; the coefficients are 32-bit values,
// sign-extended. The right shifts are arithmetic (they floor).
#include <cstdint>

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
  // Low 64 bits of y * c, on a feedback path (Mul) or off it (MulOff).
  static U Mul(U y, Coef c) { return y * c.c; }
  static U MulOff(U y, Coef c) { return y * c.c; }
  // Low 32 bits of y * c, sign-extended.
  static U Mul32(U y, Coef c) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y * c.c))});
  }
  // Low 32 bits of y << s, sign-extended.
  static U Shl32(U y, int s) {
    return static_cast<uint64_t>(int64_t{static_cast<int32_t>(static_cast<uint32_t>(y) << s)});
  }
  static U Sra(U v, int s) { return static_cast<uint64_t>(static_cast<int64_t>(v) >> s); }
};

// The lane word's helpers are generic functions with vector operands, which
// gcc compiles for the target of the kernel they are inlined into; clang wants
// the target on every function with such operands, so its builds run the
// sections as scalar words at every level.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUADRION_HAVE_LANE_WORD 1
#else
#define QUADRION_HAVE_LANE_WORD 0
#endif

#if QUADRION_HAVE_LANE_WORD
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// N sections in the 64-bit lanes of a vector (N = 2 or 4), for kernels
// compiled for AVX-512, which has 64-bit lane products and arithmetic shifts.
// A 64-bit lane product takes about 15 cycles: on the feedback path (Mul) the
// low 64 bits of y * c come instead from two 32 x 32 -> 64 products (5 cycles,
// side by side), since c sign-extended is lo(c) - (c < 0 ? 2^32 : 0):
//   y * c = lo(y) * lo(c) + ((hi(y) * lo(c) - (c < 0 ? lo(y) : 0)) << 32)  mod 2^64.
// Off that path (MulOff) the plain product costs fewer instructions.
template <int N>
struct LaneWord {
  typedef uint64_t U __attribute__((vector_size(8 * N)));
  typedef int64_t I __attribute__((vector_size(8 * N)));
  struct Coef {
    U low;   // lo(c) in each lane
    U neg;   // all ones where c < 0
    U full;  // c sign-extended
  };
  static Coef MakeCoef(int32_t c) {
    Coef k;
    for (int i = 0; i < N; ++i) {
      k.low[i] = static_cast<uint32_t>(c);
      k.neg[i] = c < 0 ? ~uint64_t{0} : 0;
      k.full[i] = static_cast<uint64_t>(int64_t{c});
    }
    return k;
  }
  static uint64_t FromInt(int64_t v) { return static_cast<uint64_t>(v); }
  static int64_t ToInt(uint64_t v) { return static_cast<int64_t>(v); }
  static U Mul(U y, Coef c) {
    return MulU32(y, c.low) + ((MulU32(y >> 32, c.low) - (y & c.neg)) << 32);
  }
  static U MulOff(U y, Coef c) { return y * c.full; }
  static U Mul32(U y, Coef c) { return (U)((I)(MulU32(y, c.low) << 32) >> 32); }
  static U Shl32(U y, int s) { return (U)((I)(y << (32 + s)) >> 32); }
  static U Sra(U v, int s) { return (U)((I)v >> s); }

 private:
  // lo(a) * lo(b), full 64 bits, in each lane. Written as the instruction
  // itself: the compiler offers it for 256-bit vectors only inside functions
  // compiled for AVX2, and these helpers are generic until inlined.
  static U MulU32(U a, U b) {
    U r;
    asm("vpmuludq %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
  }
};

#pragma GCC diagnostic pop
#endif

// The five coefficients of a section, as a word type wants them.
template <class W>
struct SectionCoefs {
  typename W::Coef c[5];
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
  return W::Mul32(x, k.c[0]) + W::MulOff(x1, k.c[1]) + W::MulOff(x2, k.c[2]);
}

// The output from the feed-forward sum and the two previous outputs.
template <class W>
inline __attribute__((always_inline)) typename W::U AiirOutput(typename W::U ff, typename W::U y1,
                                                               typename W::U y2,
                                                               const SectionCoefs<W>& k,
                                                               int shift) {
  return W::Sra(ff + W::Mul(y1, k.c[3]) + W::MulOff(y2, k.c[4]), shift);
}

// Direct form II (biir), coefficients c0 and c1 feedback, c2..c4 feed-forward.
// The new node from input x: x << shift in 32 bits (exact for 16-bit inputs).
template <class W>
inline __attribute__((always_inline)) typename W::U BiirNode(typename W::U x, typename W::U w1,
                                                             typename W::U w2,
                                                             const SectionCoefs<W>& k, int shift) {
  return W::Sra(W::Shl32(x, shift) + W::Mul(w1, k.c[0]) + W::MulOff(w2, k.c[1]), shift);
}

// The output from the new node and the two before it.
template <class W>
inline __attribute__((always_inline)) typename W::U BiirOutput(typename W::U w, typename W::U w1,
                                                               typename W::U w2,
                                                               const SectionCoefs<W>& k,
                                                               int shift) {
  return W::Sra(W::MulOff(w, k.c[2]) + W::MulOff(w1, k.c[3]) + W::MulOff(w2, k.c[4]), shift);
}

}  // namespace quadrion
