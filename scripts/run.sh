#!/usr/bin/env bash
# The main job: the window when there is a display, else the offline measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/app/quadrion ]; then
  exec build/app/quadrion "$@"
elif [ -x build/cli/quadrion-cli ]; then
  exec build/cli/quadrion-cli measure "$@"
else
  exec build/bench/bench_process_half "$@"
fi
