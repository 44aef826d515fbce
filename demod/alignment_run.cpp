// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/alignment_run.h"

#include <algorithm>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion {
// Taking the options by value leaves the caller's delays alone. With both sides at zero, the lag
// found later is the whole delay to apply, not a remainder on top of an earlier setting.
ChainOptions AlignmentChain(ChainOptions chain) {
  chain.sumDelay = {0.0, 0.0};
  return chain;
}

AlignmentTerms::AlignmentTerms() {
  sum_.reserve(kHalfFrames);
  diff_.reserve(kHalfFrames);
}

void SideTerms(const uint8_t* playback, int32_t from, int32_t frames, int side,
               std::vector<double>& sum, std::vector<double>& diff) {
  // front = sum + diff, rear = sum - diff, at separation 1.
  sum.clear();
  // The terms replace whatever the vectors held, and both stay empty when `from` is not below
  // `frames`.
  diff.clear();
  for (int32_t n = from; n < frames; ++n) {
    const uint8_t* frame = playback + static_cast<int64_t>(n) * kPlaybackFrameBytes;
    const double front = ReadSample24(frame + side * 3);
    // A playback frame holds left front, right front, left rear, right rear, 3 bytes each, so side
    // 1 reads bytes 3 and 9. Front 300 and rear 100 give sum 200 and diff 100.
    const double rear = ReadSample24(frame + 6 + side * 3);
    sum.push_back((front + rear) / 2);
    diff.push_back((front - rear) / 2);
  }
}

void AlignmentTerms::Add(const uint8_t* playback, int32_t frames) {
  // Blocks of 4000 frames give 9600, 5600 and 1600 here: two are skipped whole and the third
  // starts at its frame 1600.
  const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - frames_, 0));
  // Skipped blocks must count too, or the settling time would never run out.
  frames_ += frames;
  if (first >= frames) return;
  for (int side = 0; side < 2; ++side) {
    SideTerms(playback, first, frames, side, sum_, diff_);
    // Both sides share the two vectors, so this side's terms must be consumed before the next pass
    // overwrites them.
    sides_[side].Add(sum_.data(), diff_.data(), static_cast<int>(sum_.size()));
  }
}

std::array<AlignmentEstimate, 2> AlignmentTerms::Estimates() const {
  return {sides_[0].Estimate(kMaxSumDelay), sides_[1].Estimate(kMaxSumDelay)};
}

std::array<AlignmentEstimate, 2> MeasureAlignment(const uint8_t* capture, int64_t frames,
                                                  const BlockSettings& settings,
                                                  const ChainOptions& chain, bool gate,
                                                  const std::atomic<bool>* stop) {
  DemodBank bank(AlignmentChain(chain));
  bank.carrierGate = gate;
  ControlPositions positions;
  positions.threshold = settings.threshold;
  positions.preGain = settings.preGain;
  positions.sepL = 1;
  positions.sepR = 1;
  const BlockPorts ports{&positions, nullptr, nullptr, nullptr};
  std::vector<uint8_t> playback(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes);
  AlignmentTerms terms;
  int k = 0;
  for (int64_t done = 0; done < frames; k ^= 1) {
    // The flag is looked at between halves, so a half under way is finished and the estimates use
    // what was gathered.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    const auto n = static_cast<int32_t>(std::min<int64_t>(kHalfFrames, frames - done));
    ProcessHalf(bank, k, capture + done * kCaptureFrameBytes, playback.data(), ports, n);
    terms.Add(playback.data(), n);
    done += n;
  }
  return terms.Estimates();
}

}  // namespace quadrion
