#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job: the window when there is a display, else the offline measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A tree of its own without the tests and benchmarks: only what runs.
bash scripts/build.sh build-run -DQUADRION_TESTS=OFF -DQUADRION_BENCH=OFF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build-run/app/quadrion ]; then
  exec build-run/app/quadrion "$@"
else
  exec build-run/cli/quadrion-cli measure "$@"
fi
