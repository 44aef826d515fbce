// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the settings file at start-up: one read and one pass over the text,
// however large the file. A 50 MB file of blank lines before the section (a
// hostile or broken file) shows the time per byte; memory stays about the
// file's own size.
//
//   build/bench/bench_settings_file
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "settings/settings_file.h"

namespace {

void BM_ReadStoredSettings(benchmark::State& state) {
  char path[] = "/tmp/quadrion-bench-XXXXXX.ini";
  const int fd = mkstemps(path, 4);
  if (fd < 0) {
    state.SkipWithError("cannot create a temporary file");
    return;
  }
  const std::string text =
      std::string(static_cast<size_t>(state.range(0)), '\n') + "[Setting]\nLev30k=20\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the temporary file");
  }
  close(fd);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quadrion::ReadStoredSettings(path));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  std::remove(path);
}
BENCHMARK(BM_ReadStoredSettings)->Arg(1 << 20)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
