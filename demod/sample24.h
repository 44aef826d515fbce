// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// 24-bit little-endian samples <-> 32-bit words holding the sample in bits 8 to 31.
#include <cstdint>

namespace quadrion {

inline int32_t ReadSample24(const uint8_t* bytes) {
  const uint32_t word =
      (uint32_t{bytes[0]} << 8) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 24);
  return static_cast<int32_t>(word);
}

// Writes bits 8 to 31 of v; no clipping.
inline void WriteSample24(int32_t v, uint8_t* bytes) {
  const auto word = static_cast<uint32_t>(v);
  bytes[0] = static_cast<uint8_t>(word >> 8);
  bytes[1] = static_cast<uint8_t>(word >> 16);
  bytes[2] = static_cast<uint8_t>(word >> 24);
}

}  // namespace quadrion
