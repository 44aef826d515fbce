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
  for pid in ${hold_pid:-} ${peer_pid:-} ${live_pid:-} ${gone_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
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

# --- the sound-device layer (DirectSound, through Wine's ALSA driver) --------
# quadrion-sound-check.exe runs the layer's calls and the stream engine. With
# no sound device every start says which device and why; on the JACK dummy
# server (through ALSA PCMs of the test's own, which JACK's client "qwine",
# tests/windows/wine_live_peer, feeds and records) the lists, the formats, a
# device that refuses the format and a live run. Wine's DirectSound mixes
# secondary buffers to stereo at 48 kHz (and says so through the layer's
# warning), so the live run writes the primary buffer at the stream's format
# (QUADRION_DSOUND_WRITE_PRIMARY, Wine's HelBuflen set to the ring's size):
# the capture as fed and the four outputs as the offline chain's, sample for
# sample.
check=$(dirname "$exe")/quadrion-sound-check.exe
peer=$(dirname "$linux_cli")/../tests/windows/wine_live_peer
sound() {  # RC_FILE ARGS...: the check under ALSA configuration RC_FILE (a minute at most)
  local rc=$1
  shift
  status=0
  (cd "$work" && ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$rc timeout -k 5 60 "$wine" "$check" "$@") \
    >"$work/s.out" 2>"$work/s.err" </dev/null || status=$?
}
expect() {  # NAME STATUS TEXT...: the last check's status, and each TEXT in its output
  local name=$1 want=$2
  shift 2
  if [ "$status" -ne "$want" ]; then
    fail "$name: exit status $status ($want wanted): $(tr -d '\r' <"$work/s.out" | tail -n 3)"
    return
  fi
  local text
  for text in "$@"; do
    if ! tr -d '\r' <"$work/s.out" | grep -qF -- "$text"; then
      fail "$name: no \"$text\" in: $(tr -d '\r' <"$work/s.out" | tail -n 3)"
      return
    fi
  done
  pass
}


# --- the window (quadrion.exe), driven from outside through its controls ---
# quadrion-window-check.exe clicks and reads the window's controls by their
# numbers. Wine draws windows only on a display: an Xvfb of the cases' own.
window_exe=$(cd "$(dirname "$exe")" && pwd)/quadrion.exe
window_check=$(dirname "$exe")/quadrion-window-check.exe
window_display=
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 4 -screen 0 800x600x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] && window_display=:$(cat "$work/display")
fi
# The cases above run Wine without a display, and a Wine server started so
# draws no window: from the window's first case on, a server that has one.
window_server() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }
# Menu items by number (app/win32/control_ids.h): 203 Store config, 210 Analyse
# transfer, 211 Demodulate to files.
window() {  # RC_FILE STEP...: the driver's steps under ALSA configuration RC_FILE
  local rc=$1
  shift
  status=0
  (cd "$work" && DISPLAY=$window_display ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$rc \
    timeout -k 5 60 "$wine" "$window_check" "Z:${window_exe//\//\\}" "$@") \
    >"$work/s.out" 2>"$work/s.err" </dev/null || status=$?
}

echo 'pcm.!default { type hw card 99 }' >"$work/none.rc"
sound "$work/none.rc" open
expect "no sound device: the layer" 1 \
  'Capture device "the default capture device" could not be opened: no such device is there'
sound "$work/none.rc" live 1
expect "no sound device: the start" 1 \
  'start failed: Capture device "the default capture device" could not be opened'

if [ -z "$window_display" ]; then
  fail "the window's cases need Xvfb (bash scripts/setup.sh installs it)"
else
  # The user's settings file, %APPDATA%\Quadrion\quadrion.ini, from nothing.
  find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Quadrion' -prune -exec rm -rf {} + 2>/dev/null || true
  window_server
  window "$work/none.rc" start devices click start-stop notice button Start \
    bar lev30k 20 bar levsepl 33 bar levsepr 150 bar levgain 12 menu 203 close
  expect "the window without a sound device: a start says which device and why" 0 \
    'notice: The stream did not start.' \
    'Capture device "the default capture device" could not be opened: no such device is there' \
    'play shown: PlayDevList (item -1)' 'ended: 0'
  ini=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Quadrion/quadrion.ini' 2>/dev/null | head -n 1)
  # A restart reads back what was stored; then File > Analyse transfer: the
  # offline library's analysis, as the tool's, and its suggestion applied.
  "$linux_cli" synth "$work/analyse.wav" --seconds 3 --tone lf:1000:-10 >/dev/null 2>&1
  suggested=$("$linux_cli" analyze "$work/analyse.wav" 2>/dev/null | sed -n 's/^suggested *threshold \([0-9]*\),.*/\1/p')
  # Then File > Demodulate to files at the positions set, into a folder: the
  # tool's bytes for the same positions.
  mkdir -p "$work/quad"
  window "$work/none.rc" start state bar lev30k 10 bar levsepl 30 bar levsepr 30 bar levgain 0 \
    menu 211 open-file "Z:${work//\//\\}\\analyse.wav" open-file "Z:${work//\//\\}\\quad" answer 1 \
    menu 210 open-file "Z:${work//\//\\}\\analyse.wav" answer 6 state close
  if [ -n "$ini" ] && tr -d '\r' <"$ini" | grep -qx 'Lev30k=20' && tr -d '\r' <"$ini" | grep -qx 'Pregain=8'; then
    expect "Store config and a restart read back what was stored (%APPDATA%\\Quadrion)" 0 \
      'lev30k: 20' 'levsepl: 33' 'levsepr: 100' 'levgain: 8'
    # Beside them, the readouts the Linux window shows: each bar's value in
    # words, the gauges' channels.
    expect "the window's readouts beside the bars and the gauges" 0 \
      'lev30k value: 20' 'levsepl value: 33' 'levsepr value: 100' 'levgain value: +48 dB' \
      'levCH1 name: LF' 'levCH4 name: RR'
  else
    fail "Store config: no %APPDATA%\\Quadrion\\quadrion.ini with the positions: ${ini:-no file}"
  fi
  expect "the window's analysis: the tool's figures, its suggestion applied" 0 \
    'Left: carrier -20.0 dBFS' "Suggested: 30kHz level ${suggested:-?}," "lev30k: ${suggested:-?}" 'ended: 0'
  "$linux_cli" demod "$work/analyse.wav" "$work/analyse.flac" --threshold 10 --pregain 0 \
    --sep-left 30 --sep-right 30 -q >/dev/null 2>&1
  if cmp -s "$work/analyse.flac" "$work/quad/analyse.flac"; then
    pass
  else
    fail "the window's Demodulate to files: not the tool's bytes ($(ls "$work/quad" 2>/dev/null | tr '\n' ' '))"
  fi
fi

jack_up=${QUADRION_JACK:-}
[ -z "$jack_up" ] && command -v jack_wait >/dev/null && jack_wait -c >/dev/null 2>&1 && jack_up=1
if [ -z "$jack_up" ]; then
  if [ -n "${QUADRION_REQUIRE_JACK:-}" ]; then
    fail "the sound cases need the JACK dummy server, and QUADRION_REQUIRE_JACK asks for one"
  else
    echo "wine_tests: no JACK server: the sound cases on the JACK PCMs are skipped"
  fi
else
  # Capture through ALSA's conversion to JACK's float samples; playback the
  # same (Wine opens it at its own mix format); or capture straight from
  # JACK, which takes no 24-bit samples.
  ports='pcm.qwine_cap { type jack capture_ports { 0 "qwine:out_1" 1 "qwine:out_2" } }
pcm.qwine_play { type jack playback_ports { 0 "qwine:in_1" 1 "qwine:in_2" 2 "qwine:in_3" 3 "qwine:in_4" } }'
  printf '%s\npcm.!default { type asym capture.pcm { type plug slave.pcm "qwine_cap" } playback.pcm { type plug slave.pcm "qwine_play" } }\n' \
    "$ports" >"$work/jack.rc"
  printf '%s\npcm.!default { type asym capture.pcm "qwine_cap" playback.pcm { type plug slave.pcm "qwine_play" } }\n' \
    "$ports" >"$work/raw.rc"
  # The ports stay while the peer's standard input is open.
  mkfifo "$work/hold"
  "$peer" hold <"$work/hold" >"$work/hold.out" 2>&1 &
  hold_pid=$!
  exec 3>"$work/hold"
  for _ in $(seq 100); do
    grep -q ready "$work/hold.out" && break
    sleep 0.05
  done
  sound "$work/jack.rc" list
  tr -d '\r' <"$work/s.out" | grep -E '^(capture|playback)[[:space:]]\{' | cut -f1,2 >"$work/ids"
  sound "$work/jack.rc" list
  if [ "$status" -eq 0 ] && [ "$(grep -c '^capture' "$work/ids")" -ge 1 ] &&
    [ "$(grep -c '^playback' "$work/ids")" -ge 1 ] &&
    diff "$work/ids" <(tr -d '\r' <"$work/s.out" | grep -E '^(capture|playback)[[:space:]]\{' | cut -f1,2) >/dev/null; then
    pass
  else
    fail "the device lists: a device of each kind, the same ids twice: $(tr -d '\r' <"$work/s.out" | head -n 4)"
  fi
  sound "$work/jack.rc" open
  expect "the stream's formats" 0 'ok: capture buffer of 288000 bytes' 'ok: notification positions' \
    'ok: playback buffer, 96000 Hz, 24-bit, 4 channels' 'ok: playback buffer of 576000 bytes' \
    'ok: playback half 1 locked in one piece' 'so the 4 outputs are mixed down to them'
  sound "$work/raw.rc" open
  expect "a capture device that refuses the format" 1 \
    'refused the stream (96000 Hz, 24-bit, 2 channels): it does not take this format'
  # Wine's primary buffer is 65536 bytes (65532 in whole frames) unless its
  # HelBuflen says otherwise.
  "$wine" reg delete 'HKCU\Software\Wine\DirectSound' /v HelBuflen /f >/dev/null 2>&1 || true
  QUADRION_DSOUND_WRITE_PRIMARY=1 sound "$work/jack.rc" open
  expect "a primary buffer of another size than the stream's ring is refused" 1 \
    'refused the stream (96000 Hz, 24-bit, 4 channels): its primary buffer is 65532 bytes, not 576000'
  if [ -n "$window_display" ]; then
    window "$work/raw.rc" start devices click start-stop notice button Start close
    expect "the window: a capture device that refuses the format says which and why" 0 \
      'play 0: Out: default' 'rec 0: In: default' \
      'Capture device "In: default" refused the stream (96000 Hz, 24-bit, 2 channels): it does not take this format' \
      'ended: 0'
  fi
  exec 3>&-
  wait "$hold_pid" || true

  # Live: 2 s of signal within a run of 6 s (Wine takes a while to start capturing).
  "$peer" 2 "$work/signal.raw" >"$work/peer.out" 2>&1 &
  peer_pid=$!
  for _ in $(seq 100); do
    grep -q ready "$work/peer.out" && break
    sleep 0.05
  done
  helbuf='HKCU\Software\Wine\DirectSound'
  "$wine" reg add "$helbuf" /v HelBuflen /t REG_SZ /d 576000 /f >/dev/null 2>&1 || true
  QUADRION_DSOUND_WRITE_PRIMARY=1 sound "$work/jack.rc" live 6 --signal "Z:${work//\//\\}\\signal.raw"
  expect "live: every captured frame as fed, no half skipped" 0 \
    'capture: 192000 frames equal to the signal' ', skipped 0;'
  peer_status=0
  wait "$peer_pid" || peer_status=$?
  # 2 s of signal and the silent half after it, four samples a frame.
  compared=$(sed -n 's/.* 0 of \([0-9]*\) samples differing$/\1/p' "$work/peer.out")
  if [ "$peer_status" -eq 0 ] && grep -q 'sound on 4 of 4 outputs' "$work/peer.out" &&
    [ "${compared:-0}" -ge $((4 * 192000)) ]; then
    pass
  else
    fail "live: the four outputs are not the offline chain's: $(tail -n 1 "$work/peer.out")"
  fi
  "$wine" reg delete "$helbuf" /v HelBuflen /f >/dev/null 2>&1 || true
  echo "wine live: $(tr -d '\r' <"$work/s.out" | grep -E '^halves') ($(tail -n 1 "$work/peer.out"))"

  # The window live: Start runs the stream on 2 s of signal (the gauges move,
  # the lamp says "carrier", the start warns of Windows' 48 kHz stereo mix),
  # Stop stops it.
  if [ -n "$window_display" ]; then
    "$peer" 2 "$work/signal.raw" >"$work/peer.out" 2>&1 &
    peer_pid=$!
    for _ in $(seq 100); do
      grep -q ready "$work/peer.out" && break
      sleep 0.05
    done
    window "$work/jack.rc" start click start-stop button Stop notice gauges-move lamp carrier sleep 3000 \
      click start-stop button Start close
    expect "the window live: Start, a stream, its warning, the gauges, Stop" 0 \
      'notice: Capture device "In: default": Windows mixes it at 48000 Hz' 'ended: 0'
    peer_status=0
    wait "$peer_pid" || peer_status=$?
    [ "$peer_status" -eq 0 ] && pass || fail "the window live: the playback device: $(tail -n 2 "$work/peer.out")"
    echo "wine window live: $(tail -n 1 "$work/peer.out")"
  fi

  # A JACK server of the case's own, killed mid-stream: the device has gone.
  # (A killed server keeps its slot in JACK's registry until a server of the
  # same name starts: the name is the one the ALSA tests' such case uses.)
  if command -v jackd >/dev/null; then
    export JACK_DEFAULT_SERVER=quadrion-gone
    setsid jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 96000 -p 1000 -C 2 -P 4 \
      </dev/null >"$work/jackd.log" 2>&1 &
    gone_pid=$!
    if jack_wait -w -t 10 >/dev/null 2>&1; then
      rm -f "$work/hold.out"
      "$peer" hold <"$work/hold" >"$work/hold.out" 2>&1 &
      hold_pid=$!
      exec 3>"$work/hold"
      (cd "$work" && ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/jack.rc \
        exec timeout -k 5 60 "$wine" "$check" live 30) >"$work/s.out" 2>"$work/s.err" </dev/null &
      live_pid=$!
      for _ in $(seq 300); do
        grep -q running "$work/s.out" && break
        sleep 0.05
      done
      sleep 1
      { kill -9 "$gone_pid" && wait "$gone_pid"; } 2>/dev/null || true
      status=0
      wait "$live_pid" || status=$?
      expect "a device gone mid-stream stops the stream with a message" 3 \
        'stream failed: ' '" stopped: '
      exec 3>&-
      wait "$hold_pid" || true
    else
      kill "$gone_pid" 2>/dev/null || true
      fail "a JACK server of the case's own did not start: $(tail -n 2 "$work/jackd.log")"
    fi
    wait "$gone_pid" 2>/dev/null || true
    unset JACK_DEFAULT_SERVER
  fi
fi

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
