#include "cli/alignment_pass.h"

#include <algorithm>
#include <vector>

#include "demod/sample24.h"

namespace quadrion::cli {
namespace {
ChainOptions WithoutSumDelay(ChainOptions chain) {
  chain.sumDelay = {0.0, 0.0};
  return chain;
}
}  // namespace

AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                             bool align)
    : bank_(align ? WithoutSumDelay(chain) : chain),
      feeder_(bank_, {&positions_, nullptr, nullptr}),
      align_(align) {
  bank_.carrierGate = gate;
  positions_.threshold = settings.threshold;
  positions_.preGain = settings.preGain;
  positions_.sepL = 1;
  positions_.sepR = 1;
}

BlockResult AlignmentPass::Run(int32_t frames) {
  const BlockResult r = feeder_.Run(frames);
  Take(frames);
  return r;
}

void AlignmentPass::RunWords(const int32_t* words, int32_t frames) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * 4);
  feeder_.Process(words, frames, out.data());
  Take(frames);
}

void AlignmentPass::Take(int32_t frames) {
  // front = sum + diff, rear = sum - diff, at separation 1.
  const uint8_t* p = feeder_.playback();
  const int64_t first = std::max<int64_t>(kSettleFrames - frames_, 0);
  if (first >= frames) {
    frames_ += frames;
    return;
  }
  std::vector<double> sum, diff;
  for (int side = 0; side < 2; ++side) {
    sum.clear();
    diff.clear();
    for (int64_t n = first; n < frames; ++n) {
      const uint8_t* frame = p + n * kPlaybackFrameBytes;
      const double front = ReadSample24(frame + side * 3);
      const double rear = ReadSample24(frame + 6 + side * 3);
      sum.push_back((front + rear) / 2);
      diff.push_back((front - rear) / 2);
    }
    const auto count = static_cast<int>(sum.size());
    meters_[side].Add(sum.data(), diff.data(), count);
    if (align_) sides_[side].Add(sum.data(), diff.data(), count);
  }
  frames_ += frames;
}

std::array<AlignmentEstimate, 2> AlignmentPass::Estimates() const {
  return {sides_[0].Estimate(kMaxSumDelay), sides_[1].Estimate(kMaxSumDelay)};
}

}  // namespace quadrion::cli
