#!/usr/bin/env bash
# Every test: the release build, then the core, CLI and stream tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and the stream tests (with the
# window closing while blocks arrive) under ThreadSanitizer. A JACK dummy server paces the real-ALSA tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jack_pid=""
stop_jack() { [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true; }
trap stop_jack EXIT
if command -v jackd >/dev/null; then
  mkdir -p build
  setsid jackd -d dummy -r 96000 -p 1000 -C 2 -P 4 </dev/null >build/jackd.log 2>&1 &
  jack_pid=$!
  if jack_wait -w -t 10 >/dev/null 2>&1; then export QUADRION_JACK=1; fi
fi

jobs=$(nproc)
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADRION_SANITIZE=address,undefined -DQUADRION_GUI=OFF -DQUADRION_BENCH=OFF
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'alsa|slow'

bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADRION_SANITIZE=thread -DQUADRION_CLI=OFF -DQUADRION_BENCH=OFF
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L stream
