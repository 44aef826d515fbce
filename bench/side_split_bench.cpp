// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the pieces that the two-side split touches: the recursive sections
// of both sides over a chunk at each vector level, and a whole half of device
// frames through the decoder on one thread against the same half with its
// sides on two threads (each writing its own words, the frames interleaved
// once). Per half: the clock (Time) and the processor time of both threads
// (CPU). Counters as in process_half_bench.cpp:
//
//   build/bench/bench_side_split --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one command line)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/realistic_half.h"
#include "demod/block_processor.h"
#include "demod/chain_decoder.h"
#include "demod/recursive_sections.h"
#include "dsp/simd_level.h"

namespace {

using namespace quadrion;

constexpr int kChunk = 256;

void BM_Sections(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  const int sideCount = static_cast<int>(state.range(1));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  const RecursiveSectionsFn sections = RecursiveSectionsAt(level);
  DemodBank bank;
  std::mt19937 rng(7);
  std::vector<int32_t> in(4 * kChunk), out(4 * kChunk);
  // Low-pass outputs of audio size: 16-bit words scaled by 65536.
  for (auto& v : in) v = static_cast<int32_t>(rng() % 20000) * 65536 - 10000 * 65536;
  SidePaths paths[2];
  for (int s = 0; s < 2; ++s) {
    paths[s] = {&bank.channel(s), &in[(2 * s) * kChunk], &in[(2 * s + 1) * kChunk],
                &out[(2 * s) * kChunk], &out[(2 * s + 1) * kChunk]};
  }
  for (auto _ : state) {
    if (sideCount == 2) {
      sections(paths, 2, kChunk);
    } else {
      sections(&paths[0], 1, kChunk);
      sections(&paths[1], 1, kChunk);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kChunk / 96000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sections)
    ->Name("Sections")
    ->ArgNames({"level", "together"})
    ->ArgsProduct({{2, 1, 0}, {2, 1}});

// One half after another on one thread (threads 1) or with the right side on
// the decoder's worker (threads 2). Real time, since the work is on two
// threads, and the processor time of both.
void BM_Half(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  const bool twoThreads = state.range(1) == 2;
  DemodBank bank(ChainOptions{}, level);
  ControlPositions positions;
  bench::SetRealisticPositions(positions);
  const BlockPorts ports{&positions, nullptr, nullptr};
  const std::vector<uint8_t> capture[2] = {bench::RealisticCapture(0),
                                           bench::RealisticCapture(kHalfFrames)};
  std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
  ChainDecoder decoder(bank, twoThreads ? SideThreads::kTwo : SideThreads::kOne);
  int k = 0;
  for (auto _ : state) {
    ProcessHalfWith(decoder, bank, k, capture[k].data(), playback.data(), ports, kHalfFrames);
    benchmark::DoNotOptimize(playback.data());
    k ^= 1;
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kHalfFrames / 96000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Half)
    ->Name("Half")
    ->ArgNames({"level", "threads"})
    ->ArgsProduct({{3, 2, 1, 0}, {1, 2}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
