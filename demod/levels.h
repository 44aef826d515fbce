// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Integer measurements of a block: output levels and the square root of the
// carrier power.
#include <cstdint>

namespace quadrion {

// |x| / 96000 * 500 / 1000, each division truncating: |x| / 192000, truncated.
inline int32_t LevelIncrement(int32_t x) {
  // The magnitude is taken in unsigned arithmetic so that -2^31 has one too.
  const uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  return static_cast<int32_t>(magnitude / 96000u) * 500 / 1000;
}

// 0 for a <= 0, else floor(sqrt(a)) by Newton steps from a start above the root.
inline int32_t IntSqrt(int32_t a) {
  if (a <= 0) return 0;
  int32_t r = 1;
  int32_t b = a;
  while (b > r) {
    r <<= 1;
    b >>= 1;
  }
  for (;;) {
    const int32_t next = (r + a / r) >> 1;
    if (next >= r) return r;
    r = next;
  }
}

}  // namespace quadrion
