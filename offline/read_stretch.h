// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one loop that reads a stretch of a transfer half by half: each half goes
// to the caller's step, then progress is told and cancellation asked.
#include <cstdint>
#include <functional>
#include <string_view>

#include "io/run_hooks.h"
#include "io/transfer_source.h"

namespace quadrion::offline {

struct Stretch {
  int64_t start = 0;
  int64_t frames = -1;  // -1: to the end of the transfer
};

// What a stretch that ends before its frames means.
enum class EarlyEnd {
  kFailure,        // "cannot read INPUT: the file ends early"
  kStreamMayStop,  // a stream or a truncated file stops there; else "INPUT is truncated"
};

// Seeks to the stretch's start and reads it into `capture` (kHalfFrames
// capture frames), calling `step` with each half's frame count, inside the
// hooks' stage `stage`. Returns the frames read. Throws io::Failure, or
// io::Cancelled() once the hooks say so.
int64_t ReadStretch(io::TransferSource& in, const Stretch& stretch, uint8_t* capture,
                    EarlyEnd earlyEnd, std::string_view stage, const io::RunHooks& hooks,
                    const std::function<void(int32_t frames)>& step);

}  // namespace quadrion::offline
