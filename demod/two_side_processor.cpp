#include "demod/two_side_processor.h"

#include "demod/half_steps.h"
#include "dsp/simd_level.h"

namespace quadrion {

TwoSideProcessor::TwoSideProcessor() : worker_([this] { Work(); }) {}

TwoSideProcessor::~TwoSideProcessor() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void TwoSideProcessor::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (stop_) return;
    const Job job = job_;
    lock.unlock();
    RunHalfSides(*job.kernels, *job.bank, 1, 1, job.capture, job.playback, job.frames, job.settings,
                 nullptr, *job.totals);
    lock.lock();
    pending_ = false;
    done_.notify_one();
  }
}

void TwoSideProcessor::WaitForWorker() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !pending_; });
}

BlockResult TwoSideProcessor::ProcessHalf(DemodBank& bank, int /*k*/, const uint8_t* capture,
                                          uint8_t* playback, const BlockPorts& ports,
                                          int32_t frames) {
  const BlockStart b = BeginHalf(bank, ports.positions);
  const ChainKernels& kernels = ChainKernelsAt(ActiveSimdLevel());
  SideTotals totals[2];
  {
    std::lock_guard lock(mutex_);
    job_ = {&kernels, &bank, capture, playback, frames, b.settings, &totals};
    pending_ = true;
  }
  wake_.notify_one();
  try {
    RunHalfSides(kernels, bank, 0, 1, capture, playback, frames, b.settings, ports.log, totals);
  } catch (...) {
    // A throwing log sink: the worker still uses the buffers.
    WaitForWorker();
    throw;
  }
  WaitForWorker();
  return FinishHalf(bank, b, totals, ports, capture, frames);
}

}  // namespace quadrion
