#include "demod/alignment_run.h"

#include <algorithm>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {
// The start of a run, while the filters settle, is left out.
constexpr int64_t kSettleFrames = 9600;
}  // namespace

ChainOptions AlignmentChain(ChainOptions chain) {
  chain.sumDelay = {0.0, 0.0};
  return chain;
}

AlignmentTerms::AlignmentTerms() {
  sum_.reserve(kHalfFrames);
  diff_.reserve(kHalfFrames);
}

void AlignmentTerms::Add(const uint8_t* playback, int32_t frames) {
  // front = sum + diff, rear = sum - diff, at separation 1.
  for (int side = 0; side < 2; ++side) {
    sum_.clear();
    diff_.clear();
    for (int32_t n = 0; n < frames; ++n) {
      if (frames_ + n < kSettleFrames) continue;
      const uint8_t* frame = playback + static_cast<int64_t>(n) * kPlaybackFrameBytes;
      const double front = ReadSample24(frame + side * 3);
      const double rear = ReadSample24(frame + 6 + side * 3);
      sum_.push_back((front + rear) / 2);
      diff_.push_back((front - rear) / 2);
    }
    sides_[side].Add(sum_.data(), diff_.data(), static_cast<int>(sum_.size()));
  }
  frames_ += frames;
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
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    const auto n = static_cast<int32_t>(std::min<int64_t>(kHalfFrames, frames - done));
    ProcessHalf(bank, k, capture + done * kCaptureFrameBytes, playback.data(), ports, n);
    terms.Add(playback.data(), n);
    done += n;
  }
  return terms.Estimates();
}

}  // namespace quadrion
