#pragma once
// ProcessHalf with the two sides of each half on two threads: the left side on
// the caller's, the right side on a worker thread that lives as long as the
// processor. The sides share nothing until their totals meet at the half's
// end, and each writes only its own bytes of the playback frames.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "demod/block_processor.h"
#include "demod/chunk_chain.h"

namespace quadrion {

class TwoSideProcessor {
 public:
  TwoSideProcessor();
  ~TwoSideProcessor();
  TwoSideProcessor(const TwoSideProcessor&) = delete;
  TwoSideProcessor& operator=(const TwoSideProcessor&) = delete;

  // Exactly ProcessHalf's bytes, records and BlockResult. The log records and
  // the ports' results come on the caller's thread. One half at a time.
  BlockResult ProcessHalf(DemodBank& bank, int k, const uint8_t* capture, uint8_t* playback,
                          const BlockPorts& ports, int32_t frames = kHalfFrames);

 private:
  // The right side's share of a half.
  struct Job {
    const ChainKernels* kernels = nullptr;
    DemodBank* bank = nullptr;
    const uint8_t* capture = nullptr;
    uint8_t* playback = nullptr;
    int32_t frames = 0;
    BlockSettings settings;
    SideTotals (*totals)[2] = nullptr;
  };

  void Work();
  void WaitForWorker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Job job_;
  bool pending_ = false;  // a job waits for the worker or runs on it
  bool stop_ = false;
  std::thread worker_;  // last: starts once the members above exist
};

}  // namespace quadrion
