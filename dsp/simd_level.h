// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which vector instructions the hot loops use. Each such loop is compiled once
// per level (target attributes, so the build needs no -march flag); an object
// that runs them takes its level when it is built, the best level the CPU
// supports unless told otherwise (tests and benchmarks of the other versions).
#include <array>
#include <cstddef>
#include <cstdint>

namespace quadrion {

// The levels, in order: every per-level table has one entry each, in this
// order (QUADRION_PER_LEVEL below). kAvx512Vnni: AVX-512 with the 16-bit dot
// products into 32-bit sums (vpdpwssd), which only the 51-tap filters use.
enum class SimdLevel : int { kBaseline = 0, kAvx2 = 1, kAvx512 = 2, kAvx512Vnni = 3 };
inline constexpr int kSimdLevelCount = 4;
static_assert(static_cast<int>(SimdLevel::kAvx512Vnni) == kSimdLevelCount - 1);

template <class T>
using PerLevel = std::array<T, kSimdLevelCount>;

// Entry `level` of a per-level table; the baseline's for a value that names
// no level.
template <class T>
const T& AtLevel(const PerLevel<T>& table, SimdLevel level) {
  const auto i = static_cast<size_t>(level);
  return i < table.size() ? table[i] : table[0];
}

// The best level this CPU supports, or the lower one that the environment
// variable QUADRION_SIMD_LEVEL names (a SimdLevelName).
SimdLevel CpuSimdLevel();

// `level`, capped at CpuSimdLevel(): what an object asked for `level` runs.
SimdLevel UsableSimdLevel(SimdLevel level);

// "baseline", "avx2", "avx512" or "avx512vnni".
const char* SimdLevelName(SimdLevel level);

}  // namespace quadrion

// Each vector level is compiled by target attributes, so the build needs no
// -march flag. A function marked QUADRION_TARGET_* may inline helpers without
// vector arguments. Code templated over a level's vector type is compiled inside
// a QUADRION_BEGIN_* / QUADRION_END_LEVEL region instead, where every function
// (template instantiations included) carries the level's target: clang rejects
// vector arguments and intrinsics in functions without it, even inlined ones.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUADRION_HAVE_SIMD_LEVELS 1
#define QUADRION_AVX2_FEATURES "avx2,fma"
#define QUADRION_AVX512_FEATURES "avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"
#define QUADRION_TARGET_AVX2 __attribute__((target(QUADRION_AVX2_FEATURES)))
#define QUADRION_AVX512VNNI_FEATURES QUADRION_AVX512_FEATURES ",avx512vnni"
#define QUADRION_TARGET_AVX512 __attribute__((target(QUADRION_AVX512_FEATURES)))
#if defined(__clang__)
#define QUADRION_BEGIN_LEVEL_(features) \
  _Pragma(QUADRION_STRINGIFY_(          \
      clang attribute push(__attribute__((target(features))), apply_to = function)))
#define QUADRION_END_LEVEL _Pragma("clang attribute pop")
#else
#define QUADRION_BEGIN_LEVEL_(features) \
  _Pragma("GCC push_options") _Pragma(QUADRION_STRINGIFY_(GCC target(features)))
#define QUADRION_END_LEVEL _Pragma("GCC pop_options")
#endif
#define QUADRION_STRINGIFY_(...) #__VA_ARGS__
#define QUADRION_BEGIN_AVX2 QUADRION_BEGIN_LEVEL_(QUADRION_AVX2_FEATURES)
#define QUADRION_BEGIN_AVX512 QUADRION_BEGIN_LEVEL_(QUADRION_AVX512_FEATURES)
#define QUADRION_BEGIN_AVX512VNNI QUADRION_BEGIN_LEVEL_(QUADRION_AVX512VNNI_FEATURES)
#else
#define QUADRION_HAVE_SIMD_LEVELS 0
#endif

// The entries of a per-level table, one for each level in the order of
// SimdLevel. A build without the levels compiles only the baseline's versions,
// and its table gives them at every level.
#if QUADRION_HAVE_SIMD_LEVELS
#define QUADRION_PER_LEVEL(baseline, avx2, avx512, avx512vnni) \
  { baseline, avx2, avx512, avx512vnni }
#else
#define QUADRION_PER_LEVEL(baseline, avx2, avx512, avx512vnni) \
  { baseline, baseline, baseline, baseline }
#endif
