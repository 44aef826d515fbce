#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job: the window when there is a display, else the offline
# measurement and what to run next. Installs only what building and running
# need (scripts/test.sh installs the test tools).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
# A tree of its own without the tests and benchmarks: only what runs.
bash scripts/build.sh build-run -DQUADRION_TESTS=OFF -DQUADRION_BENCH=OFF
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build-run/app/quadrion ]; then
  exec build-run/app/quadrion "$@"
fi
status=0
build-run/cli/quadrion-cli measure "$@" || status=$?
cli=build-run/cli/quadrion-cli
cat <<NEXT

No display here, so this was the offline measurement of the demodulator.
To demodulate a transfer of a CD-4 record (the flat pick-up signal, 96 kHz
24-bit stereo, WAV or FLAC) into a four-channel file:

    $cli demod IN.wav OUT.wav

For example, with a test record the tool makes itself:

    $cli synth --tone lf:1000:-20 --tone rr:400:-20 side.wav
    $cli demod side.wav side-4ch.wav
    $cli analyze side.wav

'$cli --help' lists every command ('demod --help' its options). On a
desktop, 'bash scripts/run.sh' opens the window.
NEXT
exit "$status"
