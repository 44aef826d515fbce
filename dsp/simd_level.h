#pragma once
// Which vector instructions the hot loops use. Each such loop is compiled once
// per level (target attributes, so the build needs no -march flag) and the best
// level the CPU supports is picked at run time.
#include <cstdint>

namespace quadrion {

enum class SimdLevel : int { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

// The best level this CPU supports.
SimdLevel CpuSimdLevel();

// The level the loops use: CpuSimdLevel() unless lowered by SetSimdLevel.
SimdLevel ActiveSimdLevel();

// Lowers the level, for tests and benchmarks of the other versions; a level the
// CPU lacks is capped at CpuSimdLevel().
void SetSimdLevel(SimdLevel level);

// "baseline", "avx2" or "avx512".
const char* SimdLevelName(SimdLevel level);

}  // namespace quadrion

// Clang refuses the vector kernels templated over a width type (their vector
// arguments outside a target region): clang builds run the baseline chain.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUADRION_HAVE_SIMD_LEVELS 1
#define QUADRION_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define QUADRION_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx2,fma")))
#else
#define QUADRION_HAVE_SIMD_LEVELS 0
#endif
