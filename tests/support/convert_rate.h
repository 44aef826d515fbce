// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A stereo signal converted from one rate to another, as the tool's reader
// converts it, for the tests of what a lower rate does to the carrier.
#include <cstdint>
#include <vector>

#include "io/rate_converter.h"

namespace quadrion::test_support {

inline std::vector<int32_t> ConvertRate(const std::vector<int32_t>& words, double from, double to) {
  io::RateConverter converter(from, to, 2);
  std::vector<int32_t> out;
  converter.Process(words.data(), static_cast<int32_t>(words.size() / 2), out);
  while (converter.Flush(out)) {
  }
  return out;
}

}  // namespace quadrion::test_support
