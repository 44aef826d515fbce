// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Feeds a stream of capture words through ProcessHalf in halves of 24000
// frames, as a live run on a fresh demodulator would see them.
#include <cstdint>
#include <memory>
#include <vector>

#include "demod/block_processor.h"
#include "demod/demodulate_sample.h"
#include "demod/two_side_processor.h"

namespace quadrion::offline {

// Whether a feeder runs a half's two sides on the calling thread alone or on it
// and a worker of its own (the same results either way).
enum class SideThreads { kOne, kTwo };

// The scroll bars' positions that `settings` give: the one place where an
// offline run's settings become the chain's controls.
void SetPositions(ControlPositions& positions, const BlockSettings& settings);

class HalfFeeder {
 public:
  // The chain held at `settings`' positions throughout; `log` (when given)
  // takes each block's record.
  HalfFeeder(DemodBank& bank, const BlockSettings& settings,
             SideThreads threads = SideThreads::kOne, LogRecordSink* log = nullptr);

  // `frames` (at most kHalfFrames) stereo words in, as many four-channel words
  // out (front left, front right, rear left, rear right; bits 8 to 31 of each
  // value, as WriteSample24 writes them). Each call is one half: frame numbers
  // start at 0, the half index alternates.
  BlockResult Process(const int32_t* in, int32_t frames, int32_t* out);

  // The same on bytes: fill capture() with `frames` 6-byte frames, Run, and
  // read the 12-byte frames from playback().
  uint8_t* capture() { return capture_.data(); }
  const uint8_t* playback() const { return playback_.data(); }
  BlockResult Run(int32_t frames);
  // The same from and to buffers of the caller's.
  BlockResult Run(const uint8_t* capture, uint8_t* playback, int32_t frames);

 private:
  DemodBank& bank_;
  ControlPositions positions_;
  BlockPorts ports_;
  std::unique_ptr<TwoSideProcessor> twoSides_;
  int k_ = 0;
  std::vector<uint8_t> capture_;
  std::vector<uint8_t> playback_;
};

}  // namespace quadrion::offline
