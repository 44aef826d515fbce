// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli synth: a CD-4 test signal as a stereo 24-bit file.
#include <cstdint>
#include <ostream>
#include <string>

#include "cli/libraries.h"
#include "offline/synth.h"
#include "offline/synth_file.h"

namespace quadrion::cli {

struct SynthOptions : SynthFileOptions {
  bool progress = false;
};

// "CHANNEL:HZ:DBFS" and "CHANNEL:HZ1:HZ2:DBFS"; throw a usage error naming the text.
Component ParseTone(const std::string& text);
Component ParseSweep(const std::string& text);
// "CHANNEL:SECONDS[:DBFS]": a test record's band from `start` seconds on, the
// tones kBandTonesHz on one channel (each at DBFS, default kBandToneDbfs), or
// "gap" for the carrier alone. Adds its tones to `spec` and returns its end.
double AddBand(const std::string& text, double start, SynthSpec& spec);
// "CHANNEL:DBFS": pink noise, RMS relative to a full-scale sine.
PinkComponent ParsePinkNoise(const std::string& text);

// "SIDE:DBFS:PAN" (held) or "SIDE:DBFS:FROM:TO:HZ" (moving as a cosine at HZ):
// one pink source on both channels of a side, PAN 0 front to 1 rear.
PannedComponent ParsePan(const std::string& text);

int RunSynth(const SynthOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
