#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Retakes docs/windows-window.png: quadrion.exe under Wine on an Xvfb of its
# own, running live on the JACK dummy server (the set-up of the window's live
# case in tests/windows/wine_tests.sh), photographed by the window driver's
# `shot` step while the gauges move:
#   bash scripts/windows-screenshot.sh [OUT.png]
# Needs build/ (its wine_live_peer) and build-windows/ (bash scripts/build-windows.sh)
# (jackd: the shot runs on a dummy server of its own). Wine draws the window's frame itself (the prefix's
# X11 driver set to Decorated=N), as Xvfb has no window manager to draw it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/windows-window.png}")
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
cleanup() {
  kill ${xvfb_pid:-} ${peer_pid:-} ${jack_pid:-} 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
"$wineserver" -w
Xvfb -displayfd 4 -screen 0 800x600x24 -nolisten tcp 4>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
# One name for every run: a killed server keeps its slot in JACK's registry
# until a server of the same name starts.
export JACK_DEFAULT_SERVER=quadrion-shot
setsid jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 96000 -p 1000 -C 2 -P 4 </dev/null >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || {
  tail -n 2 "$work/jackd.log" >&2
  exit 1
}
ports='pcm.qwine_cap { type jack capture_ports { 0 "qwine:out_1" 1 "qwine:out_2" } }
pcm.qwine_play { type jack playback_ports { 0 "qwine:in_1" 1 "qwine:in_2" 2 "qwine:in_3" 3 "qwine:in_4" } }'
printf '%s\npcm.!default { type asym capture.pcm { type plug slave.pcm "qwine_cap" } playback.pcm { type plug slave.pcm "qwine_play" } }\n' \
  "$ports" >"$work/jack.rc"
"$root/build/tests/windows/wine_live_peer" 4 "$work/signal.raw" >"$work/peer.out" 2>&1 &
peer_pid=$!
for _ in $(seq 100); do
  grep -q ready "$work/peer.out" && break
  sleep 0.05
done
(cd "$work" && DISPLAY=:$(cat "$work/display") ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$work/jack.rc \
  timeout -k 5 60 "$wine" "$root/build-windows/quadrion-window-check.exe" \
  "Z:${root//\//\\}\\build-windows\\quadrion.exe" start bar lev30k 30 bar levsepl 50 bar levsepr 52 \
  bar levgain 2 click start-stop button Stop notice gauges-move lamp carrier dismiss sleep 800 \
  shot "Z:${work//\//\\}\\shot.bmp" click start-stop button Start close) </dev/null >"$work/check.out" 2>&1 || {
  tr -d "\r" <"$work/check.out" | grep -v -e WARNING -e JackShm | tail -n 5 >&2
  tail -n 2 "$work/peer.out" >&2
  exit 1
}
# The driver's 24-bit BMP as a PNG (Python's own zlib; no image tools needed).
python3 - "$work/shot.bmp" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):  # bottom-up, BGR
    bgr = data[offset + y * stride:offset + y * stride + width * 3]
    rgb = bytearray(width * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
PY
echo "$out"
