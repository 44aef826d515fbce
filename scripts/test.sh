#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every test: the release build, then the core, CLI and stream tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and the stream tests (with the
# window closing while blocks arrive) under ThreadSanitizer, a short run of each
# libFuzzer harness under the address and undefined-behaviour sanitizers, and
# last the Windows build with its cases under Wine.
# A JACK dummy server paces the real-ALSA tests; the PipeWire live test starts a
# PipeWire of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The JACK tests fail rather than skip when the server below does not come up.
export QUADRION_REQUIRE_JACK=1
jack_pid=""
stop_jack() { [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true; }
trap stop_jack EXIT
if command -v jackd >/dev/null; then
  # A server killed by a test keeps its slot in JACK's shared registry, which
  # has room for a few servers only: with no server running, start afresh.
  if ! pgrep -x 'jackd|jackdbus' >/dev/null; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_* /dev/shm/jack-* 2>/dev/null || true
  fi
  mkdir -p build
  setsid jackd -d dummy -r 96000 -p 1000 -C 2 -P 4 </dev/null >build/jackd.log 2>&1 &
  jack_pid=$!
  if jack_wait -w -t 10 >/dev/null 2>&1; then export QUADRION_JACK=1; fi
fi

# ALSA's PipeWire plug-in for the PipeWire live test, unpacked here and named
# by the test's own ~/.asoundrc: installed, it would make PipeWire the
# "default" of every process, the JACK test's too.
pw_alsa=build/pipewire-alsa
if [ ! -e "$pw_alsa/plugin/libasound_module_pcm_pipewire.so" ] && command -v pipewire >/dev/null; then
  version=$(dpkg-query -W -f='${Version}' pipewire 2>/dev/null || true)
  (mkdir -p "$pw_alsa" && cd "$pw_alsa" && rm -f ./*.deb &&
    apt-get download "pipewire-alsa${version:+=$version}" >/dev/null 2>&1 &&
    dpkg -x pipewire-alsa_*.deb unpacked && mkdir -p plugin &&
    cp unpacked/usr/lib/*/alsa-lib/libasound_module_*_pipewire.so plugin/) || true
fi
if [ -e "$pw_alsa/plugin/libasound_module_pcm_pipewire.so" ]; then
  export QUADRION_PIPEWIRE_ALSA="$PWD/$pw_alsa/plugin"
else
  echo "pipewire-alsa could not be fetched: the PipeWire live test will be skipped"
fi

jobs=$(nproc)
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADRION_SANITIZE=address,undefined -DQUADRION_GUI=OFF -DQUADRION_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE alsa

bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADRION_SANITIZE=thread -DQUADRION_CLI=OFF -DQUADRION_BENCH=OFF
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L stream

# The fuzzers: the settings-file reader and an input file through the tool's
# checks, each for FUZZ_SECONDS (docs/developing.md: longer runs), from the seeds and what
# earlier runs on this machine found.
CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADRION_FUZZ=ON -DQUADRION_SANITIZE=address,undefined -DQUADRION_GUI=OFF \
  -DQUADRION_AUDIO=OFF -DQUADRION_TESTS=OFF -DQUADRION_BENCH=OFF
for fuzzer in ini sound_input; do
  seeds=tests/fuzz/seeds/${fuzzer%%_*}
  corpus=build-fuzz/corpus/$fuzzer
  mkdir -p "$corpus"
  # libsndfile's decoders chatter about broken input: the log keeps it.
  log=build-fuzz/$fuzzer.log
  if ! build-fuzz/tests/fuzz/${fuzzer}_fuzzer -max_total_time="${FUZZ_SECONDS:-25}" \
    -artifact_prefix=build-fuzz/"$fuzzer"- "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$fuzzer: a finding, see $log and build-fuzz/$fuzzer-*" >&2
    exit 1
  fi
  echo "$fuzzer: $(grep -E '^Done [0-9]+ runs' "$log")"
done

# The Windows build (its libraries cached in build-windows/deps) and its cases
# under Wine, next to the Linux build's results.
bash scripts/build-windows.sh build-windows
bash tests/windows/wine_tests.sh build/cli/quadrion-cli build-windows/quadrion-cli.exe
