// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer harness: opening and reading an input file through the tool's own
// checks (header length, format, truncation), over libsndfile's virtual I/O
// on the fuzzer's bytes. A refusal is an io::Error; anything else that escapes,
// and any sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "io/error.h"
#include "io/sound_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    quadrion::io::InputFile in("fuzz", std::span<const uint8_t>(data, size));
    constexpr int32_t kChunk = 4096;
    std::vector<uint8_t> capture(static_cast<size_t>(kChunk) * 6);
    int64_t total = 0;
    while (const int32_t got = in.ReadCapture(capture.data(), kChunk)) {
      if (got < 0 || got > kChunk) __builtin_trap();
      total += got;
    }
    if (in.lengthKnown() && total != in.frames()) __builtin_trap();
  } catch (const quadrion::io::Error&) {
  }
  return 0;
}
