// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// ProcessHalf with the two sides of each half on two threads: the left side on
// the caller's, the right side on a worker thread that lives as long as the
// processor. The sides share nothing until their totals meet at the half's
// end, and each writes only its own bytes of the playback frames.
#include <cstdint>

#include "demod/block_processor.h"
#include "demod/chunk_chain.h"
#include "demod/task_thread.h"

namespace quadrion {

class TwoSideProcessor {
 public:
  TwoSideProcessor();

  // Exactly ProcessHalf's bytes, records and BlockResult. The log records and
  // the ports' results come on the caller's thread. One half at a time. Each
  // side reads carrierGate at its own chunk boundaries, so a toggle during the
  // half may reach the two sides a chunk apart.
  BlockResult ProcessHalf(DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
                          const BlockPorts& ports, int32_t frames = kHalfFrames);

 private:
  // The right side's share of the current half.
  struct Job {
    const ChainKernels* kernels = nullptr;
    DemodBank* bank = nullptr;
    HalfBuffers buffers;
    int32_t frames = 0;
    BlockSettings settings;
    SideTotals (*totals)[2] = nullptr;
  };
  static void RunRightSide(void* job);

  Job job_;
  TaskThread worker_{true};
};

}  // namespace quadrion
