#pragma once
// quadrion-cli synth: a CD-4 test signal as a 96 kHz stereo 24-bit file.
#include <ostream>
#include <string>

#include "cli/synth.h"

namespace quadrion::cli {

struct SynthOptions {
  std::string output;
  SynthSpec spec;
  bool progress = false;
};

// "CHANNEL:HZ:DBFS" and "CHANNEL:HZ1:HZ2:DBFS"; throw a usage error naming the text.
Component ParseTone(const std::string& text);
Component ParseSweep(const std::string& text);
// "CHANNEL:DBFS": pink noise, RMS relative to a full-scale sine.
PinkComponent ParsePinkNoise(const std::string& text);

int RunSynth(const SynthOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quadrion::cli
