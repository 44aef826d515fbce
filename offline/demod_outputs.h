// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A demodulation's outputs: the four-channel file (or one file per track) and
// the log, each written under a temporary name and installed together once
// every one is complete and checked.
#include <cstdint>
#include <memory>

#include "demod/demodulate_sample.h"
#include "io/run_hooks.h"
#include "io/sound_io.h"
#include "io/track_writer.h"
#include "offline/demodulate_file.h"
#include "offline/input_conditioning.h"
#include "offline/log_file.h"

namespace quadrion::offline {

class DemodOutputs {
 public:
  // Tagged with `input`'s tags and what made the result.
  DemodOutputs(const DemodOptions& o, const io::InputFile& input, const BlockSettings& s,
               const ChainOptions& chain, const InputConditioning& conditioning);

  // The log's sink, or none without a log.
  LogFile* log() { return log_.get(); }
  // Frames of 12 bytes (four 3-byte samples).
  void WriteBytes(const uint8_t* playback, int32_t frames);
  // Finishes and checks every output, then (unless cancelled) installs them all.
  void Install(const io::RunHooks& hooks);

 private:
  std::unique_ptr<io::OutputFile> output_;
  std::unique_ptr<io::TrackWriter> tracks_;
  std::unique_ptr<LogFile> log_;
};

}  // namespace quadrion::offline
