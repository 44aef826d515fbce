// SPDX-License-Identifier: GPL-2.0-or-later
#include "dsp/quantize.h"

namespace quadrion {

void QuantizeTable(int32_t count, int32_t shift, const float* source, int32_t* destination) {
  const int32_t scale = int32_t{1} << shift;
  for (int32_t i = 0; i < count; ++i) {
    // Exact in double: the factor is a power of two.
    const double product = static_cast<double>(source[i]) * scale;
    const auto wide = static_cast<int64_t>(product);  // truncates toward zero
    destination[i] = static_cast<int32_t>(static_cast<uint32_t>(wide));
  }
}

}  // namespace quadrion
