// Placeholder until the full benchmark lands.
#include <benchmark/benchmark.h>

#include <vector>

#include "demod/block_processor.h"

static void BM_ProcessHalfSilence(benchmark::State& state) {
  quadrion::DemodBank bank;
  std::vector<uint8_t> capture(quadrion::kHalfFrames * 6), playback(quadrion::kHalfFrames * 12);
  for (auto _ : state) {
    quadrion::ProcessHalf(bank, 0, capture.data(), playback.data(), {});
  }
}
BENCHMARK(BM_ProcessHalfSilence);
BENCHMARK_MAIN();
