// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A synthesised CD-4 signal written as a stereo 24-bit file, at the chain's
// rate or converted to another rate or speed, through the checked output
// transaction.
#include <cstdint>
#include <string>

#include "io/run_hooks.h"
#include "offline/synth.h"

namespace quadrion::offline {

struct SynthFileOptions {
  std::string output;
  SynthSpec spec;
  int32_t rate = 96000;  // other rates: made at 96 kHz and converted
  double speed = 1.0;    // played this many times fast (1.02: 2 % fast)
};

struct SynthFileResult {
  int64_t frames = 0;      // written
  bool converted = false;  // by rate or speed
  int64_t clipped = 0;     // samples clipped at full scale, made or converted
};

// Throws io::Error: kUsage for an output or signal refused before any work,
// kFailure, kCancelled once the hooks ask for it (nothing is then installed).
// The hooks' stage: "synth".
SynthFileResult WriteSynthFile(const SynthFileOptions& options, const io::RunHooks& hooks = {});

}  // namespace quadrion::offline
