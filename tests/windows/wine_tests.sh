#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build of quadrion-cli under Wine, next to the Linux build:
#   bash tests/windows/wine_tests.sh LINUX_CLI WINDOWS_EXE
# Each case runs the same command on both and compares what matters: the
# output bytes, the exit status, the files left in the folder. The Wine
# prefix is kept in the Windows build folder (its first start takes a while).
set -euo pipefail
linux_cli=$(realpath "$1")
exe=$(realpath "$2")
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wine" ] || {
  echo "wine_tests: $wine is missing (bash scripts/setup.sh installs wine64)" >&2
  exit 1
}
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
# Wine starts its server with the first case; it ends with the tests.
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*" >&2
}

# lin DIR ARGS... / win DIR ARGS...: the tool in DIR; the status in $status,
# standard error in DIR.err.
lin() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && "$linux_cli" "$@") >"$dir.out" 2>"$dir.err" </dev/null || status=$?
}
win() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && "$wine" "$exe" "$@") >"$dir.out" 2>"$dir.err" </dev/null || status=$?
}

# Two folders with the same inputs, one for each build.
fresh() {
  rm -rf "$work/l" "$work/w"
  mkdir -p "$work/l" "$work/w"
  cp -a "$work/in/." "$work/l/"
  cp -a "$work/in/." "$work/w/"
}

same_files() {  # CASE: every file of both folders the same, byte for byte
  # Windows takes no ':' or '?' in a file name: a track title's become '-'.
  find "$work/l" -name '*[:?]*' -print0 | while IFS= read -r -d '' f; do
    mv "$f" "$(dirname "$f")/$(basename "$f" | tr ':?' '--')"
  done
  if diff -r "$work/l" "$work/w" >"$work/diff" 2>&1; then
    pass
  else
    fail "$1: the folders differ: $(head -c 400 "$work/diff")"
  fi
}

# --- fixtures, made by the Linux build --------------------------------------
mkdir -p "$work/in"
"$linux_cli" synth "$work/in/side96.wav" --seconds 4 --tone lf:1000:-10 --tone rr:3000:-15 \
  --noise rf:-30 --seed 7 >/dev/null
# 192 kHz: the same samples with the rate in the header doubled (RIFF, then "fmt " first).
cp "$work/in/side96.wav" "$work/in/side192.wav"
[ "$(head -c 16 "$work/in/side192.wav" | tail -c 4)" = "fmt " ] || {
  echo "wine_tests: the synthesised WAV does not start with its fmt chunk" >&2
  exit 1
}
printf '\x00\xee\x02\x00\x00\x94\x11\x00' |
  dd of="$work/in/side192.wav" bs=1 seek=24 conv=notrunc status=none
"$linux_cli" synth "$work/in/side96.flac" --seconds 4 --tone lf:1000:-10 --seed 7 >/dev/null
# Truncated: the header announces more than follows.
head -c 1000000 "$work/in/side96.wav" >"$work/in/cut.wav"
# Tags in a LIST INFO chunk, the comment in Latin-1 (read as Windows-1252).
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
info() {  # ID TEXT (TEXT and its NUL of even length)
  local LC_ALL=C
  printf '%s' "$1"
  printf "$(le32 $((${#2} + 1)))"
  printf '%s\0' "$2"
}
{
  info INAM 'Ouverture'
  info IART 'Quartet'
  info ICMT "$(printf 'caf\xe9 au lait!')"
} >"$work/info"
cp "$work/in/side96.wav" "$work/in/tagged.wav"
{
  printf 'LIST'
  printf "$(le32 $(($(stat -c %s "$work/info") + 4)))"
  printf 'INFO'
  cat "$work/info"
} >>"$work/in/tagged.wav"
printf "$(le32 $(($(stat -c %s "$work/in/tagged.wav") - 8)))" |
  dd of="$work/in/tagged.wav" bs=1 seek=4 conv=notrunc status=none
mkdir "$work/in/afolder"
# The side again, its name in capitals, in a folder of its own.
mkdir "$work/in/upper"
cp "$work/in/side96.wav" "$work/in/upper/SIDE96.WAV"
# A longer side for an interrupted run.
"$linux_cli" synth "$work/in/long.wav" --seconds 240 --tone lf:1000:-10 >/dev/null
cat >"$work/in/side.cue" <<'EOF'
PERFORMER "Ensemble"
TITLE "Quadraphonic Tests"
FILE "side96.wav" WAVE
  TRACK 01 AUDIO
    TITLE "Überture"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second: the Reprise?"
    PERFORMER "Solo"
    INDEX 01 00:01:37
  TRACK 03 AUDIO
    TITLE "Кода"
    INDEX 01 00:03:00
EOF

# --- the same bytes as the Linux build ----------------------------------------
# NAME | arguments (run in a folder holding the fixtures)
while IFS='|' read -r name args; do
  [ -z "$name" ] && continue
  fresh
  read -r -a argv <<<"$args"
  lin "$work/l" "${argv[@]}"
  local_status=$status
  win "$work/w" "${argv[@]}"
  rm -f "$work/l.out" "$work/w.out"
  if [ "$status" -ne 0 ] || [ "$local_status" -ne 0 ]; then
    fail "$name: exit status $status under Wine, $local_status on Linux: $(tail -n 3 "$work/w.err")"
    continue
  fi
  same_files "$name"
done <<'EOF'
96 kHz to WAV|demod side96.wav quad.wav -q
96 kHz to FLAC|demod side96.wav quad.flac -q
192 kHz to FLAC|demod side192.wav quad.flac -q
192 kHz to WAV, given positions|demod side192.wav quad.wav -q --threshold 20 --sep-left 12 --sep-right 12 --wide
FLAC in, RF64 out|demod side96.flac quad.rf64 -q
WAV tags to FLAC comments|demod tagged.wav quad.flac -q
batch|demod side96.wav side192.wav --output-dir out --format wav -q
CUE split, titles as tags|demod side96.wav --output-dir tracks --cue side.cue -q
split at times|demod side96.wav --output-dir tracks --split-at 1.5,0:03.00 -q
analyze tables|analyze side96.wav --csv a.csv --plot a.svg -q
synth|synth made.flac --seconds 2 --sweep lr:100:15000:-20 --seed 3
EOF

# --- exit statuses and messages as on Linux ---------------------------------
while IFS='|' read -r name want args; do
  [ -z "$name" ] && continue
  fresh
  read -r -a argv <<<"$args"
  lin "$work/l" "${argv[@]}"
  local_status=$status
  win "$work/w" "${argv[@]}"
  if [ "$status" -ne "$want" ] || [ "$local_status" -ne "$want" ]; then
    fail "$name: exit status $status under Wine, $local_status on Linux, $want wanted: $(tail -n 2 "$work/w.err")"
  elif ! diff <(tr -d '\r' <"$work/l.err") <(tr -d '\r' <"$work/w.err") >/dev/null; then
    fail "$name: the messages differ: $(head -c 300 "$work/w.err") / $(head -c 300 "$work/l.err")"
  else
    same_files "$name: files"
  fi
done <<'EOF'
missing input|1|demod none.wav quad.wav -q
unknown extension|2|demod side96.wav quad.mp3 -q
mistyped option|2|demod side96.wav quad.wav --sep-lef 3
value out of range|2|demod side96.wav quad.wav --threshold 101
output folder missing|1|demod side96.wav nowhere/quad.wav -q
output is a folder|2|demod side96.wav afolder -q
output is the input|2|demod side96.wav side96.wav -q
no such command|2|demodulate side96.wav quad.wav
truncated input|1|demod cut.wav quad.wav -q
EOF

# --- Windows paths: backslashes, a drive letter, names beyond ASCII ----------
fresh
name='Seite 1 – Ñandú 四.wav'
cp "$work/w/side96.wav" "$work/w/$name"
cp "$work/l/side96.wav" "$work/l/$name"
mkdir -p "$work/w/sub dir" "$work/l/sub dir"
lin "$work/l" demod "$name" "sub dir/Ωμέγα.flac" -q
win "$work/w" demod "$name" 'sub dir\Ωμέγα.flac' -q
[ "$status" -eq 0 ] && same_files "a name beyond ASCII, a backslash" ||
  fail "a name beyond ASCII: exit status $status: $(tail -n 2 "$work/w.err")"
# An absolute path with its drive letter (Wine's Z: is the Unix root), replacing a file.
fresh
echo old >"$work/w/quad.flac"
cp "$work/w/quad.flac" "$work/l/quad.flac"
lin "$work/l" demod side96.wav quad.flac -q
win "$work/w" demod "Z:${work//\//\\}\\w\\side96.wav" "Z:${work//\//\\}\\w\\quad.flac" -q
[ "$status" -eq 0 ] && same_files "a drive letter, a file replaced" ||
  fail "a drive letter: exit status $status: $(tail -n 2 "$work/w.err")"
# A wildcard, expanded by the program as a shell would.
fresh
lin "$work/l" demod side192.wav side96.wav --output-dir out --format flac -q
win "$work/w" demod 'side*.wav' --output-dir out --format flac -q
[ "$status" -eq 0 ] && same_files "a wildcard" ||
  fail "a wildcard: exit status $status: $(tail -n 2 "$work/w.err")"
# Standard input in binary mode.
fresh
status=0
(cd "$work/w" && "$wine" "$exe" demod - quad.wav -q <side96.wav) 2>"$work/w.err" || status=$?
lin "$work/l" demod side96.wav quad.wav -q
[ "$status" -eq 0 ] && same_files "standard input" ||
  fail "standard input: exit status $status: $(tail -n 2 "$work/w.err")"

# --- names Windows takes for one file, refused as one name is on Linux ---------
# NAME|status|message|arguments (none of the names but side96.wav exists)
while IFS='|' read -r name want message args; do
  [ -z "$name" ] && continue
  fresh
  read -r -a argv <<<"$args"
  win "$work/w" "${argv[@]}"
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$message" "$work/w.err"; then
    fail "$name: exit status $status ($want wanted): $(head -c 300 "$work/w.err")"
  elif ! diff -r "$work/in" "$work/w" >"$work/diff" 2>&1; then
    fail "$name: files changed: $(head -c 300 "$work/diff")"
  else
    pass
  fi
done <<'EOF'
the input in capitals|2|OUTPUT SIDE96.WAV is the INPUT file; choose another name|demod side96.wav SIDE96.WAV -q
two outputs in other cases|2|OUTPUT and the log file name one file, QUAD.WAV; give each its own|demod side96.wav quad.wav --log QUAD.WAV -q
a folder in capitals, a backslash|2|OUTPUT and the log file name one file, AFOLDER\Q.WAV|demod side96.wav afolder/q.wav --log AFOLDER\Q.WAV -q
a trailing dot|2|OUTPUT and the log file name one file, quad.wav.;|demod side96.wav quad.wav --log quad.wav. -q
a batch's outputs in other cases|2|two inputs would both be written to out/SIDE96.wav|demod side96.wav upper/SIDE96.WAV --output-dir out --format wav -q
EOF

# --- the progress bar: drawn on a console, none on a redirected stream -------
# On a terminal Wine gives the program a console, which it draws with escape
# codes of its own (spaces as cursor moves): what the program wrote is the
# text between them. The program itself writes none, only carriage returns.
fresh
status=0
(cd "$work/w" && script -qec "$(printf '%q ' "$wine" "$exe" demod side96.wav quad.wav)" \
  "$work/console") >/dev/null 2>&1 </dev/null || status=$?
if [ "$status" -eq 0 ] && sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console" | tr -d '\r ' |
  grep -qF '[##############################]100%'; then
  pass
else
  fail "the progress bar on a console: exit status $status: $(tail -c 300 "$work/console")"
fi
win "$work/w" demod side96.wav quad.wav
if [ "$status" -eq 0 ] && ! grep -q $'[\r\x1b]' "$work/w.err"; then
  pass
else
  fail "no progress bar on a redirected stream: exit status $status: $(head -c 300 "$work/w.err")"
fi

# --- a failed or interrupted run leaves every file as it was -----------------
fresh
echo old >"$work/w/quad.flac"
cp "$work/w/quad.flac" "$work/l/quad.flac"
win "$work/w" demod cut.wav quad.flac -q
[ "$status" -eq 1 ] && same_files "a failure keeps the old file" ||
  fail "a failure keeps the old file: exit status $status"
# Ctrl+C, once the output is being written: Wine passes SIGINT on as the
# console's Ctrl+C event.
fresh
echo old >"$work/w/quad.flac"
(cd "$work/w" && exec "$wine" "$exe" demod long.wav quad.flac --no-auto -q) >/dev/null 2>"$work/w.err" &
pid=$!
for _ in $(seq 600); do
  compgen -G "$work/w/.quad.flac.part-*" >/dev/null && break
  sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
left=$(find "$work/w" -name '.*part*' | head -n 3)
if [ "$status" -eq 130 ] && [ "$(cat "$work/w/quad.flac")" = old ] && [ -z "$left" ] &&
  grep -q 'interrupted by SIGINT' "$work/w.err"; then
  pass
else
  fail "Ctrl+C: exit status $status (130 wanted), left: ${left:-nothing}, $(tail -n 2 "$work/w.err")"
fi

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
