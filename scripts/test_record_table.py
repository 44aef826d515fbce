#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Separation and level error, band by band, of a demodulated test record.

The record is made by `quadrion-cli synth --test-record LEVELS [--band-seconds S]`
and demodulated to a 4-channel .wav (front left, front right, rear left, rear
right). For each band (a tone on one channel alone) the script reads the
wanted output and its partner on the same side (lf with lr, rf with rr) over
the band's later half, and prints the partner's level re the wanted one
(separation) and the wanted level's error against the chain's nominal gain
(a channel alone at the nominal separation: -14.54 dB re its content, times
the high-pass' response at the tone).

  scripts/test_record_table.py OUT.wav --levels -10,-30,-50 [--band-seconds 1]
      [--channels lf] [--reference-dbfs 0]
"""
import argparse
import cmath
import math
import struct

FREQS = [100, 1000, 5000, 10000]
CHANNELS = ["lf", "lr", "rf", "rr"]
COLUMN = {"lf": 0, "rf": 1, "lr": 2, "rr": 3}
PARTNER = {"lf": "lr", "lr": "lf", "rf": "rr", "rr": "rf"}
NOMINAL_DB = 20 * math.log10(2 * 12 * 2048 * 8192 / 2**31)
HPF = [130768, -65233, 65536, -131072, 65536]  # biir order: feedback first


def hpf_db(f, rate):
    z = cmath.exp(-2j * math.pi * f / rate)
    num = (HPF[2] + HPF[3] * z + HPF[4] * z * z) / 65536
    den = 1 - HPF[0] / 65536 * z - HPF[1] / 65536 * z * z
    return 20 * math.log10(abs(num / den))


def tone_db(samples, f, rate):
    n = len(samples)
    acc = 0j
    wsum = 0.0
    step = cmath.exp(-2j * math.pi * f / rate)
    ph = 1 + 0j
    for i, x in enumerate(samples):
        w = 0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))
        acc += w * x * ph
        wsum += w
        ph *= step
    amp = 2 * abs(acc) / wsum
    return 20 * math.log10(max(amp, 1e-12) / 2**23)


class Wav:
    """A 24-bit PCM .wav (plain or extensible format)."""

    def __init__(self, path):
        self.f = open(path, "rb")
        riff, _, kind = struct.unpack("<4sI4s", self.f.read(12))
        if riff != b"RIFF" or kind != b"WAVE":
            raise SystemExit(path + ": not a .wav")
        while True:
            head = self.f.read(8)
            if len(head) < 8:
                raise SystemExit(path + ": no data chunk")
            tag, size = struct.unpack("<4sI", head)
            if tag == b"fmt ":
                fmt = self.f.read(size + (size & 1))
                self.channels, self.rate = struct.unpack("<HI", fmt[2:8])
                bits = struct.unpack("<H", fmt[14:16])[0]
                if bits != 24:
                    raise SystemExit(path + ": not 24-bit")
            elif tag == b"data":
                self.data = self.f.tell()
                return
            else:
                self.f.seek(size + (size & 1), 1)


def read_window(wav, start, count, column):
    width = 3 * wav.channels
    wav.f.seek(wav.data + start * width)
    data = wav.f.read(count * width)
    base = column * 3
    lo, mid, hi = data[base::width], data[base + 1 :: width], data[base + 2 :: width]
    out = []
    for a, b, c in zip(lo, mid, hi):
        v = a | (b << 8) | (c << 16)
        out.append(v - (1 << 24) if v & 0x800000 else v)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wav")
    ap.add_argument("--levels", required=True)
    ap.add_argument("--band-seconds", type=float, default=1.0)
    ap.add_argument("--channels", default="lf")
    ap.add_argument("--reference-dbfs", type=float, default=0.0,
                    help="the content level of 0 dB re reference (0 with synth's defaults)")
    a = ap.parse_args()
    levels = [float(x) for x in a.levels.split(",")]
    wanted = a.channels.split(",")
    wav = Wav(a.wav)
    rate = wav.rate
    band = 0
    print("channel  Hz      dB re ref  separation dB  level error dB")
    for level in levels:
        for ch in CHANNELS:
            for f in FREQS:
                start = band * a.band_seconds
                band += 1
                if ch not in wanted:
                    continue
                s0 = int((start + 0.5 * a.band_seconds) * rate)
                n = int(0.45 * a.band_seconds * rate)
                want = tone_db(read_window(wav, s0, n, COLUMN[ch]), f, rate)
                other = tone_db(read_window(wav, s0, n, COLUMN[PARTNER[ch]]), f, rate)
                expected = a.reference_dbfs + level + NOMINAL_DB + hpf_db(f, rate)
                print(f"{ch:7} {f:6d}  {level:9.0f}  {want - other:13.1f}  {want - expected:14.2f}")


if __name__ == "__main__":
    main()
