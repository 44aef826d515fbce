// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/simd_level.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quadrion {

namespace {

// Settles which vector instructions the process may use: the CPU's features are probed, the
// environment may lower the result, and CpuSimdLevel keeps it for the rest of the run.
// UsableSimdLevel caps a caller's request with that value. Every cap is a std::min, so the enum
// must stay ordered from weakest to strongest.
SimdLevel DetectSimdLevel() {
#if QUADRION_HAVE_SIMD_LEVELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("fma")) {
    return __builtin_cpu_supports("avx512vnni") ? SimdLevel::kAvx512Vnni : SimdLevel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::kAvx2;
#endif
  return SimdLevel::kBaseline;
}

// The detected level, capped by QUADRION_SIMD_LEVEL when it names a lower one
// (to run or measure another level's kernels on this machine).
SimdLevel CappedSimdLevel() {
  const SimdLevel detected = DetectSimdLevel();
  const char* cap = std::getenv("QUADRION_SIMD_LEVEL");
  if (cap == nullptr) return detected;
  for (int i = 0; i < kSimdLevelCount; ++i) {
    const auto level = static_cast<SimdLevel>(i);
    // min keeps the variable from raising the level: "avx512" on an AVX2 machine still gives
    // kAvx2.
    if (std::strcmp(cap, SimdLevelName(level)) == 0) return std::min(level, detected);
  }
  return detected;
}

}  // namespace

SimdLevel CpuSimdLevel() {
  // Initialised once, on the first call; changing the variable later has no effect.
  static const SimdLevel level = CappedSimdLevel();
  return level;
}

SimdLevel UsableSimdLevel(SimdLevel level) {
  return std::min(level, CpuSimdLevel());
}

const char* SimdLevelName(SimdLevel level) {
  static constexpr PerLevel<const char*> kNames{"baseline", "avx2", "avx512", "avx512vnni"};
  return AtLevel(kNames, level);
}

}  // namespace quadrion
