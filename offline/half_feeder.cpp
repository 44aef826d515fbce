// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/half_feeder.h"

#include "demod/sample24.h"

namespace quadrion::offline {

// Runs successive halves through one borrowed bank at fixed positions. Process packs words into
// the feeder's own buffers and, like the short Run, ends in the Run on caller's buffers, which
// picks one or two threads. The half index carries over between calls, so halves must come in
// stream order.
void SetPositions(ControlPositions& positions, const BlockSettings& settings) {
  positions.threshold = settings.threshold;
  positions.preGain = settings.preGain;
  positions.sepL = settings.sepL;
  positions.sepR = settings.sepR;
}

HalfFeeder::HalfFeeder(DemodBank& bank, const BlockSettings& settings, SideThreads threads,
                       LogRecordSink* log)
    : bank_(bank),
      ports_{&positions_, nullptr, log},
      twoSides_(threads == SideThreads::kTwo ? std::make_unique<TwoSideProcessor>() : nullptr),
      capture_(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes),
      playback_(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes) {
  // ports_ already holds the address of positions_, so filling it here is enough.
  SetPositions(positions_, settings);
}

BlockResult HalfFeeder::Process(const int32_t* in, int32_t frames, int32_t* out) {
  uint8_t* c = capture_.data();
  for (int32_t i = 0; i < frames * 2; ++i) WriteSample24(in[i], c + 3 * i);
  const BlockResult r = Run(frames);
  const uint8_t* p = playback_.data();
  // Four words of 3 bytes make each 12-byte frame.
  for (int32_t i = 0; i < frames * 4; ++i) out[i] = ReadSample24(p + 3 * i);
  return r;
}

BlockResult HalfFeeder::Run(int32_t frames) {
  return Run(capture_.data(), playback_.data(), frames);
}

BlockResult HalfFeeder::Run(const uint8_t* capture, uint8_t* playback, int32_t frames) {
  const BlockResult r = twoSides_
                            ? twoSides_->ProcessHalf(bank_, k_, capture, playback, ports_, frames)
                            : ProcessHalf(bank_, k_, capture, playback, ports_, frames);
  // Goes 0, 1, 0, and stays put if processing throws.
  k_ ^= 1;
  return r;
}

}  // namespace quadrion::offline
