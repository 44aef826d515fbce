#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole tool's speed on this machine, in times real time by the clock:
# one side through the fixed chain (--no-auto, positions given) and as a
# first run does it (measured first), then a batch of sides on every core
# against as many separate runs at once. Each figure is the median of the
# rounds, with their range.
#
#   bench/whole_tool.sh [--cli PATH] [--seconds S] [--sides N] [--repeat R]
#                       [--jobs J] [--format wav|flac|rf64] [--dir DIR] [--one] [--quick]
#
# The sides are synthesised into DIR (default: a new folder in /dev/shm, else
# in $TMPDIR, removed at the end); the results are written as WAV unless
# --format says. --quick: two sides of one second, one run each, to see
# that the script works.
set -euo pipefail

cli=""
seconds=120
sides=""
repeat=3
jobs=""
format=wav
base=""
only_one=""
usage() { sed -n '9,10p' "$0" | sed 's/^# *//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) cli=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --sides) sides=$2; shift ;;
    --repeat) repeat=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --format) format=$2; shift ;;
    --dir) base=$2; shift ;;
    --quick) seconds=1; sides=2; repeat=1 ;;
    --one) only_one=1 ;;
    -h|--help) usage ;;
    *) echo "whole_tool.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$cli" ]; then
  for c in "$here/build/cli/quadrion-cli" "$(command -v quadrion-cli || true)"; do
    if [ -n "$c" ] && [ -x "$c" ]; then cli=$c; break; fi
  done
fi
[ -n "$cli" ] && [ -x "$cli" ] || { echo "whole_tool.sh: no quadrion-cli (give --cli PATH)" >&2; exit 2; }
cores=$(nproc)
[ -n "$sides" ] || sides=$cores
[ -z "$only_one" ] || sides=1
if [ -z "$base" ]; then
  parent=/dev/shm
  [ -d "$parent" ] && [ -w "$parent" ] || parent=${TMPDIR:-/tmp}
  base=$(mktemp -d "$parent/quadrion-bench-XXXXXX")
  trap 'rm -rf "$base"' EXIT
fi
mkdir -p "$base"

# The positions of the fixed chain: the synthesised cut's nominal balance.
fixed=(--no-auto --threshold 20 --sep-left 12 --sep-right 12)

now() { date +%s.%N; }
load() { cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo "?"; }

echo "machine   $cores cores ($(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2 | sed 's/^ *//' || echo unknown)), load $(load)"
echo "tool      $cli"
printf 'sides     %d of %g s, synthesised into %s\n' "$sides" "$seconds" "$base"
for i in $(seq 1 "$sides"); do
  "$cli" synth "$base/side$i.wav" -q --seconds "$seconds" --seed "$i" \
    --noise lf:-25 --noise rf:-25 --noise lr:-28 --noise rr:-28 &
done
wait

# Times what the arguments say once, the outputs removed after it, and adds
# `signal seconds / wall seconds` to the speeds of case `case`.
declare -A speeds
time_case() {
  local case=$1 signal=$2
  shift 2
  rm -rf "$base/out"
  mkdir -p "$base/out"
  local start end
  start=$(now)
  "$@"
  end=$(now)
  rm -rf "$base/out"
  last=$(awk -v s="$signal" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", s / (b - a) }')
  speeds[$case]+="$last "
}
# The round's time of the batch over that of the separate runs.
ratio() { speeds[$1]+="$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.3f", b / a }') "; }
# The median of a case's speeds, with their range.
report() {
  local case=$1 label=$2
  tr ' ' '\n' <<<"${speeds[$case]}" | grep . | sort -n |
    awk -v label="$label" -v ratio="${3:-}" '
    { v[NR] = $1 }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (ratio) printf "%-44s %9.2f  (%.2f-%.2f)\n", label, m, v[1], v[NR]
      else printf "%-44s %8.0fx  (%.0f-%.0f)\n", label, m, v[1], v[NR]
    }'
}

one() { "$cli" demod "$base/side1.wav" "$base/out/side1.$format" -q "$@"; }
batch() {
  "$cli" demod "$base"/side*.wav --output-dir "$base/out" --format "$format" -q \
    ${jobs:+--jobs "$jobs"} "$@"
}
separate() {
  local pids=()
  for i in $(seq 1 "$sides"); do
    "$cli" demod "$base/side$i.wav" "$base/out/side$i.$format" -q "$@" &
    pids+=($!)
  done
  local failed=0
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  return $failed
}

total=$(awk -v n="$sides" -v s="$seconds" 'BEGIN { print n * s }')
# Round after round, so that a change of the machine's load falls on every case alike.
for _ in $(seq 1 "$repeat"); do
  time_case one-fixed "$seconds" one "${fixed[@]}"
  f=$last
  time_case one-plain "$seconds" one
  ratio ratio-one "$last" "$f"
  [ -z "$only_one" ] || continue
  time_case batch-fixed "$total" batch "${fixed[@]}"
  b=$last
  time_case separate-fixed "$total" separate "${fixed[@]}"
  ratio ratio-fixed "$b" "$last"
  time_case batch-plain "$total" batch
  b=$last
  time_case separate-plain "$total" separate
  ratio ratio-plain "$b" "$last"
done
echo
printf '%-44s %9s  %s\n' "" "real time" "(median of $repeat rounds: range)"
report one-fixed "one side, fixed chain"
report one-plain "one side, plain run (measured first)"
report ratio-one "plain run's time over the fixed chain's" ratio
if [ -z "$only_one" ]; then
report batch-fixed "batch of $sides, fixed chain"
report separate-fixed "$sides separate runs at once, fixed chain"
report batch-plain "batch of $sides, plain run"
report separate-plain "$sides separate runs at once, plain run"
report ratio-fixed "batch's time over the separate runs', fixed" ratio
report ratio-plain "batch's time over the separate runs', plain" ratio
fi
echo
echo "load at the end $(load); results written as $format in $base"
