#include "dsp/fir_block.h"

#include <cstring>

#include "dsp/simd_level.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Load() returns vectors wider than the baseline's registers; it is always
// inlined, so no call ever uses that return convention.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quadrion {

namespace {

constexpr int kHalf = kFirBlockTaps / 2;

// L consecutive outputs at a time, L matching the widest vector of the level.
template <int L>
struct LanesOf {
  typedef uint32_t type __attribute__((vector_size(L * sizeof(uint32_t))));
};
template <int L>
using Lanes = typename LanesOf<L>::type;
static_assert(sizeof(Lanes<16>) == 64 && sizeof(Lanes<4>) == 16);

template <int L>
inline __attribute__((always_inline)) Lanes<L> Load(const uint32_t* p) {
  Lanes<L> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int L>
inline __attribute__((always_inline)) void Kernel(const int32_t* x, const int32_t* coef,
                                                  int32_t* out, int count) {
  uint32_t c[kHalf + 1];
  for (int i = 0; i <= kHalf; ++i) c[i] = static_cast<uint32_t>(coef[i]);
  const auto* ux = reinterpret_cast<const uint32_t*>(x);
  int n = 0;
  for (; n + L <= count; n += L) {
    const uint32_t* p = ux + n;
    Lanes<L> acc = c[kHalf] * Load<L>(p + kHalf);
    for (int i = 0; i < kHalf; ++i) {
      acc += c[i] * (Load<L>(p + kFirBlockTaps - 1 - i) + Load<L>(p + i));
    }
    std::memcpy(out + n, &acc, sizeof acc);
  }
  for (; n < count; ++n) {
    uint32_t acc = c[kHalf] * ux[n + kHalf];
    for (int i = 0; i < kHalf; ++i) acc += c[i] * (ux[n + kFirBlockTaps - 1 - i] + ux[n + i]);
    out[n] = static_cast<int32_t>(acc);
  }
}

void KernelBaseline(const int32_t* x, const int32_t* coef, int32_t* out, int count) {
  Kernel<4>(x, coef, out, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 void KernelAvx2(const int32_t* x, const int32_t* coef, int32_t* out,
                                     int count) {
  Kernel<8>(x, coef, out, count);
}

QUADRION_TARGET_AVX512 void KernelAvx512(const int32_t* x, const int32_t* coef, int32_t* out,
                                         int count) {
  Kernel<16>(x, coef, out, count);
}
#endif

// Pair words: p[k] holds x[k + 1] in its low and x[k] in its high 16 bits, for
// k < count + 49. Coefficient words: w[0] = (c0, 0), w[j] = (c[2j - 1], c[2j]).
// Output n is then the sum over j of the pair products of p[n + 49] with w[0]
// and of p[n + 50 - 2j] with w[j], j = 1 to 25.
inline __attribute__((always_inline)) void MakePairs(const int32_t* x, const int32_t* coef,
                                                     int count, uint32_t* p, uint32_t* w) {
  for (int k = 0; k < count + kFirBlockTaps - 2; ++k) {
    p[k] = (static_cast<uint32_t>(x[k + 1]) & 0xFFFFu) | (static_cast<uint32_t>(x[k]) << 16);
  }
  w[0] = static_cast<uint32_t>(coef[0]) & 0xFFFFu;
  for (int j = 1; j <= kHalf; ++j) {
    w[j] = (static_cast<uint32_t>(coef[2 * j - 1]) & 0xFFFFu) |
           (static_cast<uint32_t>(coef[2 * j]) << 16);
  }
}

inline int32_t PairTail(const uint32_t* p, const uint32_t* w, int n) {
  auto madd = [](uint32_t a, uint32_t b) {
    const auto lo = static_cast<int32_t>(static_cast<int16_t>(a & 0xFFFFu)) *
                    static_cast<int32_t>(static_cast<int16_t>(b & 0xFFFFu));
    const auto hi = static_cast<int32_t>(static_cast<int16_t>(a >> 16)) *
                    static_cast<int32_t>(static_cast<int16_t>(b >> 16));
    return static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi);
  };
  uint32_t acc = madd(p[n + kFirBlockTaps - 2], w[0]);
  for (int j = 1; j <= kHalf; ++j) acc += madd(p[n + kFirBlockTaps - 1 - 2 * j], w[j]);
  return static_cast<int32_t>(acc);
}

constexpr int kMaxPairs = kFirBlockMaxCount + kFirBlockTaps;

// The 16-bit kernel over vectors of W::kLanes pair words: W names the vector
// type and its load, broadcast, pair multiply-add, add and store. The callers
// are flattened, so that W's functions, compiled for their level, are inlined
// into a caller compiled for the same level.
template <class W>
inline void Int16Kernel(const int32_t* x, const int32_t* coef, int32_t* out, int count) {
  uint32_t p[kMaxPairs], w[kHalf + 1];
  MakePairs(x, coef, count, p, w);
  int n = 0;
  if constexpr (W::kLanes > 1) {
    typename W::V c[kHalf + 1];
    for (int j = 0; j <= kHalf; ++j) c[j] = W::Set1(w[j]);
    for (; n + W::kLanes <= count; n += W::kLanes) {
      const uint32_t* q = p + n;
      typename W::V acc = W::Madd(W::Load(q + 49), c[0]);
      for (int j = 1; j <= kHalf; ++j) acc = W::Add(acc, W::Madd(W::Load(q + 50 - 2 * j), c[j]));
      W::Store(out + n, acc);
    }
  }
  for (; n < count; ++n) out[n] = PairTail(p, w, n);
}

#if defined(__SSE2__)
struct Sse2Words {
  using V = __m128i;
  static constexpr int kLanes = 4;
  static V Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V Madd(V a, V b) { return _mm_madd_epi16(a, b); }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static void Store(int32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
};
#else
struct Sse2Words {  // no vectors: the scalar pair sums alone
  static constexpr int kLanes = 1;
};
#endif

__attribute__((flatten)) void Int16Baseline(const int32_t* x, const int32_t* coef, int32_t* out,
                                            int count) {
  Int16Kernel<Sse2Words>(x, coef, out, count);
}

#if QUADRION_HAVE_SIMD_LEVELS
#define QUADRION_INLINE_AVX2 inline __attribute__((target("avx2,fma")))
#define QUADRION_INLINE_AVX512 \
  inline __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma")))

struct Avx2Words {
  using V = __m256i;
  static constexpr int kLanes = 8;
  QUADRION_INLINE_AVX2 static V Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  QUADRION_INLINE_AVX2 static V Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  QUADRION_INLINE_AVX2 static V Madd(V a, V b) { return _mm256_madd_epi16(a, b); }
  QUADRION_INLINE_AVX2 static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  QUADRION_INLINE_AVX2 static void Store(int32_t* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
  }
};

struct Avx512Words {
  using V = __m512i;
  static constexpr int kLanes = 16;
  QUADRION_INLINE_AVX512 static V Set1(uint32_t v) {
    return _mm512_set1_epi32(static_cast<int>(v));
  }
  QUADRION_INLINE_AVX512 static V Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  QUADRION_INLINE_AVX512 static V Madd(V a, V b) { return _mm512_madd_epi16(a, b); }
  QUADRION_INLINE_AVX512 static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  QUADRION_INLINE_AVX512 static void Store(int32_t* p, V v) { _mm512_storeu_si512(p, v); }
};

QUADRION_TARGET_AVX2 __attribute__((flatten)) void Int16Avx2(const int32_t* x, const int32_t* coef,
                                                             int32_t* out, int count) {
  Int16Kernel<Avx2Words>(x, coef, out, count);
}

QUADRION_TARGET_AVX512 __attribute__((flatten)) void Int16Avx512(const int32_t* x,
                                                                 const int32_t* coef, int32_t* out,
                                                                 int count) {
  Int16Kernel<Avx512Words>(x, coef, out, count);
}
#endif

}  // namespace

namespace {

inline __attribute__((always_inline)) bool FitsInt16At(const int32_t* v, int n) {
  uint32_t outside = 0;
  // Adding 2^15 maps -32768..32767 to 0..65535: anything else has high bits set.
  for (int i = 0; i < n; ++i) outside |= (static_cast<uint32_t>(v[i]) + 0x8000u) & 0xFFFF0000u;
  return outside == 0;
}

bool FitsInt16Baseline(const int32_t* v, int n) {
  return FitsInt16At(v, n);
}

#if QUADRION_HAVE_SIMD_LEVELS
QUADRION_TARGET_AVX2 bool FitsInt16Avx2(const int32_t* v, int n) {
  return FitsInt16At(v, n);
}
QUADRION_TARGET_AVX512 bool FitsInt16Avx512(const int32_t* v, int n) {
  return FitsInt16At(v, n);
}
#endif

}  // namespace

const FirKernels& FirKernelsAt(SimdLevel level) {
  static constexpr FirKernels kBaseline{KernelBaseline, Int16Baseline, FitsInt16Baseline};
#if QUADRION_HAVE_SIMD_LEVELS
  static constexpr FirKernels kAvx2{KernelAvx2, Int16Avx2, FitsInt16Avx2};
  static constexpr FirKernels kAvx512{KernelAvx512, Int16Avx512, FitsInt16Avx512};
  switch (level) {
    case SimdLevel::kAvx512:
      return kAvx512;
    case SimdLevel::kAvx2:
      return kAvx2;
    default:
      break;
  }
#endif
  (void)level;
  return kBaseline;
}

}  // namespace quadrion
