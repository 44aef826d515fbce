#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# no_display_test.sh QUADRION: without a display the window says that it needs a
# graphical session and ends with status 1, not with Qt's abort (134).
set -uo pipefail
program=$1
failures=0
# Each case: the environment the window starts in, beyond an empty one.
cases=(
  ""                          # no display at all
  "DISPLAY=:97"               # an X display with no server behind it
  "QT_QPA_PLATFORM=xcb"       # the platform asked for by name, still no display
)
for extra in "${cases[@]}"; do
  # shellcheck disable=SC2086  # one word per variable
  output=$(env -i PATH="$PATH" HOME="$HOME" XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp}" $extra \
    timeout 20 "$program" 2>&1 </dev/null)
  status=$?
  if [[ $status != 1 || $output != *"needs a graphical session"* ]]; then
    echo "FAIL: with '${extra:-nothing}': status $status, output:"$'\n'"$output"
    failures=$((failures + 1))
  fi
done
# --version and --help need no display: their text alone, status 0, no word of Qt's.
for option in --version --help; do
  output=$(env -i PATH="$PATH" HOME="$HOME" timeout 20 "$program" "$option" 2>&1 </dev/null)
  status=$?
  if [[ $status != 0 || $output != *quadrion* || $output == *qt.* || $output == *Qt* ]]; then
    echo "FAIL: $option without a display: status $status, output:"$'\n'"$output"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "no display: a message and status 1; --version and --help work"
((failures == 0))
