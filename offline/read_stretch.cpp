// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/read_stretch.h"

#include <algorithm>

#include "demod/stream_format.h"

namespace quadrion::offline {

// Reads a stretch in pieces of at most kHalfFrames into one buffer, so step must finish with a
// piece before the next read overwrites it. Cancellation is asked after step and progress, so the
// piece just read has already been handled when it throws, and hooks.End() is not reached.
int64_t ReadStretch(io::TransferSource& in, const Stretch& stretch, uint8_t* capture,
                    EarlyEnd earlyEnd, std::string_view stage, const io::RunHooks& hooks,
                    const std::function<void(int32_t frames)>& step) {
  const bool toEnd = stretch.frames < 0;
  in.Seek(stretch.start);
  hooks.Begin(stage, std::max<int64_t>(toEnd ? in.frames() : stretch.frames, 0));
  int64_t done = 0;
  while (toEnd || done < stretch.frames) {
    const auto want = static_cast<int32_t>(
        toEnd ? kHalfFrames : std::min<int64_t>(kHalfFrames, stretch.frames - done));
    const int32_t got = in.ReadCapture(capture, want);
    if (got <= 0) {
      // Without a frame count, running out of data is the normal way out; the checks below concern
      // counted stretches only.
      if (toEnd) break;
      if (earlyEnd == EarlyEnd::kFailure) {
        throw io::Failure("cannot read " + in.path() + ": the file ends early");
      }
      // A stream may end before the stretch its start was kept for.
      if (!in.seekable() || in.truncated()) break;
      throw io::Failure(in.path() + " is truncated: the file ends early");
    }
    step(got);
    done += got;
    hooks.Progress(done);
    hooks.ThrowIfCancelled();
  }
  hooks.End();
  return done;
}

}  // namespace quadrion::offline
