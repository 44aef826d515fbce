// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the pieces that the two-side split touches: the recursive sections
// of both sides over a chunk at each vector level, and a whole half of device
// frames through the decoder on one thread against the same half with its
// sides on two threads (only the left side writing the frames while both run,
// the right side's words put in once at the end), beside the sides in turn on one thread and the
// sides on two threads writing the same frames (HalfLayout), and a worker's hand-over alone
// (TaskRoundTrip). Per half: the clock (Time) and the processor time of both
// threads (CPU). Counters as in process_half_bench.cpp:
//
//   build/bench/bench_side_split --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one command line)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "bench/realistic_half.h"
#include "demod/block_processor.h"
#include "demod/chain_decoder.h"
#include "demod/chunk_chain.h"
#include "demod/recursive_sections.h"
#include "demod/task_thread.h"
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

// Two consecutive halves of a realistic capture at the realistic positions,
// played alternately as the stream would, on a bank at `level`.
struct RealisticHalves {
  explicit RealisticHalves(SimdLevel level) : bank(ChainOptions{}, level) {
    bench::SetRealisticPositions(positions);
  }
  BlockSettings settings() const {
    return {positions.threshold, positions.preGain, positions.sepL, positions.sepR};
  }
  DemodBank bank;
  ControlPositions positions;
  const std::vector<uint8_t> capture[2] = {bench::RealisticCapture(0),
                                           bench::RealisticCapture(kHalfFrames)};
  std::vector<uint8_t> playback = std::vector<uint8_t>(kHalfFrames * kPlaybackFrameBytes);
};

// The argument's level, or none (the benchmark skipped) when the CPU lacks it.
std::optional<SimdLevel> LevelOf(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return std::nullopt;
  }
  return level;
}

// One half after another on one thread (threads 1) or with the right side on
// the decoder's worker (threads 2). Real time, since the work is on two
// threads, and the processor time of both.
void BM_Half(benchmark::State& state) {
  const std::optional<SimdLevel> level = LevelOf(state);
  if (!level) return;
  RealisticHalves h(*level);
  const BlockPorts ports{&h.positions, nullptr, nullptr};
  ChainDecoder decoder(h.bank, state.range(1) == 2 ? SideThreads::kTwo : SideThreads::kOne);
  int k = 0;
  for (auto _ : state) {
    ProcessHalfWith(decoder, h.bank, k, h.capture[k].data(), h.playback.data(), ports, kHalfFrames);
    benchmark::DoNotOptimize(h.playback.data());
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

// What the two threads' processor time is made of, in one run beside Half:
// the half's sides one after the other on one thread (shared 0: the work the
// two threads share out, without a thread), and the sides on two threads both
// writing into the same playback frames (shared 1: every cache line of the
// frames written by both, as the decoder once ran them).
struct RightSideJob {
  DemodBank* bank;
  const HalfBuffers* buffers;
  const BlockSettings* settings;
  SideTotals (*totals)[2];
};

void RunRight(void* context) {
  const RightSideJob& j = *static_cast<const RightSideJob*>(context);
  RunHalfSides(j.bank->kernels(), *j.bank, 1, 1, *j.buffers, kHalfFrames, *j.settings, nullptr,
               *j.totals);
}

void BM_HalfLayout(benchmark::State& state) {
  const std::optional<SimdLevel> level = LevelOf(state);
  if (!level) return;
  const bool shared = state.range(1) == 1;
  RealisticHalves h(*level);
  const BlockSettings settings = h.settings();
  const ChainKernels& kernels = h.bank.kernels();
  TaskThread worker(true);
  int k = 0;
  for (auto _ : state) {
    HalfBuffers buffers;
    buffers.capture = h.capture[k].data();
    buffers.playback = h.playback.data();
    SideTotals totals[2];
    if (shared) {
      RightSideJob job{&h.bank, &buffers, &settings, &totals};
      worker.Start(RunRight, &job);
      RunHalfSides(kernels, h.bank, 0, 1, buffers, kHalfFrames, settings, nullptr, totals);
      worker.Wait();
    } else {
      RunHalfSides(kernels, h.bank, 0, 1, buffers, kHalfFrames, settings, nullptr, totals);
      RunHalfSides(kernels, h.bank, 1, 1, buffers, kHalfFrames, settings, nullptr, totals);
    }
    benchmark::DoNotOptimize(h.playback.data());
    k ^= 1;
  }
}
BENCHMARK(BM_HalfLayout)
    ->Name("HalfLayout")
    ->ArgNames({"level", "shared"})
    ->ArgsProduct({{3, 2, 1, 0}, {0, 1}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// A task handed to the decoder's kind of worker and waited for, doing
// nothing: what each half's hand-over costs the two threads.
void BM_TaskRoundTrip(benchmark::State& state) {
  TaskThread worker(true);
  for (auto _ : state) {
    worker.Start([](void*) {}, nullptr);
    worker.Wait();
  }
}
BENCHMARK(BM_TaskRoundTrip)
    ->Name("TaskRoundTrip")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
