// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/two_side_processor.h"

#include "demod/half_steps.h"

namespace quadrion {

// Splits a half between the caller's thread (side 0) and the worker (side 1), then joins them to
// build one result.
TwoSideProcessor::TwoSideProcessor() = default;

void TwoSideProcessor::RunRightSide(void* context) {
  const Job& job = *static_cast<const Job*>(context);
  RunHalfSides(*job.kernels, *job.bank, 1, 1, job.buffers, job.frames, job.settings, nullptr,
               *job.totals);
}

BlockResult TwoSideProcessor::ProcessHalf(DemodBank& bank, int /*k*/, const uint8_t* capture,
                                          uint8_t* playback, const BlockPorts& ports,
                                          int32_t frames) {
  // Read once before the split, so both sides work with the same settings.
  const BlockStart b = BeginHalf(bank, ports.positions);
  const ChainKernels& kernels = bank.kernels();
  SideTotals totals[2];
  HalfBuffers buffers;
  buffers.capture = capture;
  buffers.playback = playback;
  // Overwritten for each half, which is why the previous one must be finished.
  job_ = {&kernels, &bank, buffers, frames, b.settings, &totals};
  worker_.Start(RunRightSide, &job_);
  try {
    RunHalfSides(kernels, bank, 0, 1, buffers, frames, b.settings, ports.log, totals);
  } catch (...) {
    // A throwing log sink: the worker still uses the buffers.
    worker_.Wait();
    throw;
  }
  // After this both entries of totals are complete and visible to this thread.
  worker_.Wait();
  return FinishHalf(bank, b, totals, ports, capture, frames);
}

}  // namespace quadrion
