// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstdint>

namespace quadrion::io {

// What reading a transfer found that its numbers alone would not show.
struct InputFindings {
  int64_t nanSamples = 0;  // float samples not a number, read as 0
  bool silent = false;     // every sample 0
  int64_t strayBytes = 0;  // after the announced sound, in no chunk, not read
};

}  // namespace quadrion::io
