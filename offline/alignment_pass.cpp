// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/alignment_pass.h"

#include <algorithm>
#include <vector>

#include "demod/sample24.h"

namespace quadrion::offline {
namespace {

// Both separations at 1: each output pair gives back its side's terms.
BlockSettings SeparationsAtOne(BlockSettings settings) {
  settings.sepL = 1;
  settings.sepR = 1;
  return settings;
}

}  // namespace

AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate,
                             bool align)
    : decoder_(MakeDecoder({AlignmentChain(chain), gate})),
      settings_(SeparationsAtOne(settings)),
      align_(align) {}

HalfResult AlignmentPass::Run(int32_t frames) {
  words_.resize(static_cast<size_t>(std::max(frames, 0)) * 2);
  for (size_t i = 0; i < words_.size(); ++i) words_[i] = ReadSample24(capture() + 3 * i);
  faults_.Add(words_.data(), frames);
  const HalfResult r = half_.Decode(*decoder_, frames, settings_);
  Take(frames);
  return r;
}

void AlignmentPass::RunWords(const int32_t* words, int32_t frames) {
  faults_.Add(words, frames);
  for (int32_t i = 0; i < frames * 2; ++i) WriteSample24(words[i], capture() + 3 * i);
  half_.Decode(*decoder_, frames, settings_);
  Take(frames);
}

void AlignmentPass::Take(int32_t frames) {
  const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - frames_, 0));
  frames_ += frames;
  if (first >= frames) return;
  for (int side = 0; side < 2; ++side) {
    SideTerms(half_.playback.data(), first, frames, side, sum_, diff_);
    const auto count = static_cast<int>(sum_.size());
    const uint8_t* usable = faults_.usable(side).data() + first;
    meters_[side].Add(sum_.data(), diff_.data(), count, usable);
    if (!align_) continue;
    // The alignment's segments see the faulty stretches as silence.
    for (int n = 0; n < count; ++n) {
      if (!usable[n]) sum_[n] = diff_[n] = 0;
    }
    sides_[side].Add(sum_.data(), diff_.data(), count);
  }
}

std::array<AlignmentEstimate, 2> AlignmentPass::Estimates() const {
  return {sides_[0].Estimate(kMaxSumDelay), sides_[1].Estimate(kMaxSumDelay)};
}

}  // namespace quadrion::offline
