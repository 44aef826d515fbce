// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>

namespace quadrion {

// Scales each float by 2^shift and truncates toward zero (never rounds), keeping
// the low 32 bits of the 64-bit integer.
void QuantizeTable(int32_t count, int32_t shift, const float* source, int32_t* destination);

}  // namespace quadrion
