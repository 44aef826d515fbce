// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/alignment_pass.h"

#include <algorithm>
#include <vector>

namespace quadrion::offline {
AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                             bool align)
    : bank_(align ? AlignmentChain(chain) : chain),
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
  const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - frames_, 0));
  frames_ += frames;
  if (first >= frames) return;
  for (int side = 0; side < 2; ++side) {
    SideTerms(feeder_.playback(), first, frames, side, sum_, diff_);
    const auto count = static_cast<int>(sum_.size());
    meters_[side].Add(sum_.data(), diff_.data(), count);
    if (align_) sides_[side].Add(sum_.data(), diff_.data(), count);
  }
}

std::array<AlignmentEstimate, 2> AlignmentPass::Estimates() const {
  return {sides_[0].Estimate(kMaxSumDelay), sides_[1].Estimate(kMaxSumDelay)};
}

}  // namespace quadrion::offline
