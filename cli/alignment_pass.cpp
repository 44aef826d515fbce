/*
 * Runs blocks of frames through a chain of its own and adds each block's playback to running
 * alignment terms, which give a delay estimate per side once the blocks are in.
 */
#include "cli/alignment_pass.h"

#include <vector>

namespace quadrion::cli {

AlignmentPass::AlignmentPass(const BlockSettings& settings, const ChainOptions& chain, bool gate)
    : bank_(AlignmentChain(chain)), feeder_(bank_, {&positions_, nullptr, nullptr}) {
  bank_.carrierGate = gate;
  positions_.threshold = settings.threshold;
  positions_.preGain = settings.preGain;
  positions_.sepL = 1;
  positions_.sepR = 1;
}

void AlignmentPass::Run(int32_t frames) {
  feeder_.Run(frames);
  terms_.Add(feeder_.playback(), frames);
}

void AlignmentPass::RunWords(const int32_t* words, int32_t frames) {
  // Scratch space only: the terms read the feeder's playback.
  std::vector<int32_t> out(static_cast<size_t>(frames) * 4);
  feeder_.Process(words, frames, out.data());
  terms_.Add(feeder_.playback(), frames);
}

}  // namespace quadrion::cli
