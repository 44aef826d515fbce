// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the block processor on a realistic half: both sides carry a 30 kHz
// carrier frequency-modulated by a tone, plus baseband audio, so the gate opens
// and the phase is measured on every sample. Counters: frames per second and
// the multiple of real time (96000 frames a second), both per second of CPU
// time. ProcessHalf runs at each vector level the CPU has (3 AVX-512 with
// VNNI, 2 AVX-512, 1 AVX2,
// 0 the x86-64 baseline), the per-sample reference once, then each level
// against the per-sample reference side by side, then the phase step and one
// 51-tap filter alone:
//
//   build/bench/bench_process_half --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true   (one command line)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/realistic_half.h"
#include "demod/block_processor.h"
#include "demod/fast_phase.h"
#include "demod/half_decoder.h"
#include "demod/sample24.h"
#include "dsp/simd_level.h"

namespace {

using namespace quadrion;

void SetCounters(benchmark::State& state, int64_t framesPerIteration) {
  const auto frames = static_cast<double>(state.iterations() * framesPerIteration);
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_realtime"] = benchmark::Counter(frames / 96000.0, benchmark::Counter::kIsRate);
}

template <BlockResult (*Process)(DemodBank&, int, const uint8_t*, uint8_t*, const BlockPorts&,
                                 int32_t)>
void BM_Half(benchmark::State& state) {
  // The argument is the vector level (0 baseline, 1 AVX2, 2 AVX-512).
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  DemodBank bank(ChainOptions{}, level);
  ControlPositions positions;
  bench::SetRealisticPositions(positions);
  const BlockPorts ports{&positions, nullptr, nullptr};
  // Two consecutive halves, played alternately, as the stream would.
  const std::vector<uint8_t> capture[2] = {bench::RealisticCapture(0),
                                           bench::RealisticCapture(kHalfFrames)};
  std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
  int k = 0;
  bool seen = true;
  for (auto _ : state) {
    const BlockResult r = Process(bank, k, capture[k].data(), playback.data(), ports, kHalfFrames);
    seen &= r.carrierSeen;
    benchmark::DoNotOptimize(playback.data());
    k ^= 1;
  }
  if (!seen) state.SkipWithError("the carrier was not seen: the benchmark misses the phase step");
  SetCounters(state, kHalfFrames);
}
BENCHMARK(BM_Half<ProcessHalf>)
    ->Name("ProcessHalf")
    ->ArgName("level")
    ->Arg(3)
    ->Arg(2)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Half<ProcessHalfPerSample>)
    ->Name("ProcessHalfPerSample")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// ProcessHalf with the documented difference path (de-emphasis and expander,
// wide band, aligned delay), at each level.
void BM_DocumentedHalf(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  ChainOptions chain;
  chain.sumDelay = {50.5, 50.5};
  chain.wide = true;
  chain.diffPath.eq = DiffEq::kDocumented;
  DemodBank bank(chain, level);
  ControlPositions positions;
  bench::SetRealisticPositions(positions);
  const BlockPorts ports{&positions, nullptr, nullptr};
  const std::vector<uint8_t> capture[2] = {bench::RealisticCapture(0),
                                           bench::RealisticCapture(kHalfFrames)};
  std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
  int k = 0;
  for (auto _ : state) {
    ProcessHalf(bank, k, capture[k].data(), playback.data(), ports, kHalfFrames);
    benchmark::DoNotOptimize(playback.data());
    k ^= 1;
  }
  SetCounters(state, kHalfFrames);
}
BENCHMARK(BM_DocumentedHalf)
    ->Name("ProcessHalfDocumented")
    ->ArgName("level")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

// ProcessHalf at a level against the per-sample chain, half by half in turn
// on two banks, each timed by the thread's processor time: the counter
// `times_per_sample` is how many times faster ProcessHalf ran, both measured
// under the same load. Manual time: the fast path's alone. measured_delay 1:
// both chains with the sum delay of a measured alignment (50.48 samples: the
// fractional-delay path and the equalisers' fraction bits).
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_HalfAgainstPerSample(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  ChainOptions chain;
  if (state.range(1) != 0) chain.sumDelay = {50.48, 50.48};
  DemodBank fastBank(chain, level), plainBank(chain);
  ControlPositions positions;
  bench::SetRealisticPositions(positions);
  const BlockPorts ports{&positions, nullptr, nullptr};
  const std::vector<uint8_t> capture[2] = {bench::RealisticCapture(0),
                                           bench::RealisticCapture(kHalfFrames)};
  std::vector<uint8_t> fastOut(kHalfFrames * kPlaybackFrameBytes), plainOut(fastOut.size());
  double fastSeconds = 0, plainSeconds = 0;
  int k = 0;
  bool same = true;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    ProcessHalfPerSample(plainBank, k, capture[k].data(), plainOut.data(), ports, kHalfFrames);
    const double t1 = ThreadSeconds();
    ProcessHalf(fastBank, k, capture[k].data(), fastOut.data(), ports, kHalfFrames);
    const double t2 = ThreadSeconds();
    plainSeconds += t1 - t0;
    fastSeconds += t2 - t1;
    state.SetIterationTime(t2 - t1);
    same &= fastOut == plainOut;
    k ^= 1;
  }
  if (!same) state.SkipWithError("the outputs differ");
  state.counters["times_per_sample"] = plainSeconds / fastSeconds;
  state.counters["x_realtime"] =
      static_cast<double>(state.iterations()) * kHalfFrames / 96000.0 / fastSeconds;
}
BENCHMARK(BM_HalfAgainstPerSample)
    ->Name("HalfAgainstPerSample")
    ->ArgNames({"level", "measured_delay"})
    ->ArgsProduct({{3, 2, 1, 0}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The decoder on the same halves as planar words, at each level,
// with its sum delays: 44 (the default chain) or 50.48 (a measured alignment,
// the fractional-delay path), and 50.48 with the fine words and saturation of
// a first demod (measured_delay 2). Processor time of the calling thread.
void BM_Offline(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (level > CpuSimdLevel()) {
    state.SkipWithError("this CPU lacks the instructions of that level");
    return;
  }
  ControlPositions positions;
  bench::SetRealisticPositions(positions);
  const BlockSettings settings{positions.threshold, positions.preGain, positions.sepL,
                               positions.sepR};
  DecoderOptions options;
  options.level = level;
  if (state.range(1) != 0) options.chain.sumDelay = {50.48, 50.48};
  options.chain.fineWords = options.chain.saturate = state.range(1) == 2;
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder(options);
  std::vector<int32_t> left[2], right[2], outs[4];
  for (int h = 0; h < 2; ++h) {
    const std::vector<uint8_t> capture = bench::RealisticCapture(h * kHalfFrames);
    for (int32_t n = 0; n < kHalfFrames; ++n) {
      left[h].push_back(ReadSample24(&capture[n * kCaptureFrameBytes]));
      right[h].push_back(ReadSample24(&capture[n * kCaptureFrameBytes + 3]));
    }
  }
  for (auto& o : outs) o.resize(kHalfFrames);
  const PlanarOutputs out{outs[0], outs[1], outs[2], outs[3]};
  int k = 0;
  bool seen = true;
  for (auto _ : state) {
    seen &= decoder->DecodePlanar(left[k], right[k], out, settings).carrierSeen;
    benchmark::DoNotOptimize(outs[0].data());
    k ^= 1;
  }
  if (!seen) state.SkipWithError("the carrier was not seen: the benchmark misses the phase step");
  SetCounters(state, kHalfFrames);
}
BENCHMARK(BM_Offline)
    ->Name("Offline")
    ->ArgNames({"level", "measured_delay"})
    ->ArgsProduct({{3, 2, 1, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The phase step alone, per (I, Q) pair, against the library's atan2.
std::vector<int32_t> RandomWords(uint32_t seed, int count) {
  std::vector<int32_t> v(count);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<int32_t>(seed) >> 4;
  }
  return v;
}

void BM_PhaseBlock(benchmark::State& state) {
  const PhaseBlockFn phaseBlock = PhaseBlockAt(static_cast<SimdLevel>(state.range(0)));
  const std::vector<int32_t> i = RandomWords(1, 4096), q = RandomWords(2, 4096);
  std::vector<int32_t> phase(4096);
  for (auto _ : state) {
    phaseBlock(i.data(), q.data(), phase.data(), 4096);
    benchmark::DoNotOptimize(phase.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_PhaseBlock)->ArgName("level")->DenseRange(0, static_cast<int>(CpuSimdLevel()));

void BM_PhaseOfIQ(benchmark::State& state) {
  const std::vector<int32_t> i = RandomWords(1, 4096), q = RandomWords(2, 4096);
  std::vector<int32_t> phase(4096);
  for (auto _ : state) {
    for (int n = 0; n < 4096; ++n) phase[n] = PhaseOfIQ(i[n], q[n]);
    benchmark::DoNotOptimize(phase.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_PhaseOfIQ);

// One 51-tap filter over a half of one side. Argument 0: the vector level;
// argument 1: how many bits the inputs fit in: 15 (as most filters of the chain
// see), 16 (as the discriminator's) or 32.
void BM_FirBlock(benchmark::State& state) {
  DemodBank bank(ChainOptions{}, static_cast<SimdLevel>(state.range(0)));
  std::vector<int32_t> in = RandomWords(3, kHalfFrames);  // 28 bits
  for (auto& v : in) v >>= 28 - std::min<int>(static_cast<int>(state.range(1)), 28);
  std::vector<int32_t> out(kHalfFrames);
  for (auto _ : state) {
    bank.channel(0).lpfSum.Process(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kHalfFrames);
}
BENCHMARK(BM_FirBlock)
    ->ArgNames({"level", "bits"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(CpuSimdLevel()), 1),
                   {15, 16, 32}});

}  // namespace

BENCHMARK_MAIN();
