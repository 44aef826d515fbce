#include "cli/alignment_pass.h"

#include <vector>

#include "demod/sample24.h"

namespace quadrion::cli {
namespace {
ChainOptions WithoutSumDelay(ChainOptions chain) {
  chain.sumDelay = {0.0, 0.0};
  return chain;
}
}  // namespace

AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate)
    : bank_(WithoutSumDelay(chain)), feeder_(bank_, {&positions_, nullptr, nullptr}) {
  bank_.carrierGate = gate;
  positions_.threshold = settings.threshold;
  positions_.preGain = settings.preGain;
  positions_.sepL = 1;
  positions_.sepR = 1;
}

void AlignmentPass::Run(int32_t frames) {
  feeder_.Run(frames);
  Take(frames);
}

void AlignmentPass::RunWords(const int32_t* words, int32_t frames) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * 4);
  feeder_.Process(words, frames, out.data());
  Take(frames);
}

void AlignmentPass::Take(int32_t frames) {
  // front = sum + diff, rear = sum - diff, at separation 1.
  const uint8_t* p = feeder_.playback();
  std::vector<double> sum, diff;
  for (int side = 0; side < 2; ++side) {
    sum.clear();
    diff.clear();
    for (int32_t n = 0; n < frames; ++n) {
      if (frames_ + n < kSettleFrames) continue;
      const uint8_t* frame = p + static_cast<int64_t>(n) * kPlaybackFrameBytes;
      const double front = ReadSample24(frame + side * 3);
      const double rear = ReadSample24(frame + 6 + side * 3);
      sum.push_back((front + rear) / 2);
      diff.push_back((front - rear) / 2);
    }
    sides_[side].Add(sum.data(), diff.data(), static_cast<int>(sum.size()));
  }
  frames_ += frames;
}

std::array<AlignmentEstimate, 2> AlignmentPass::Estimates() const {
  return {sides_[0].Estimate(kMaxSumDelay), sides_[1].Estimate(kMaxSumDelay)};
}

}  // namespace quadrion::cli
