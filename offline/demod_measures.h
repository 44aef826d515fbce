// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The measurements a demodulation makes on its input before the run: the
// positions (--auto) and each side's sum delay (--align, or what the settings
// file lacks), each pass a fresh chain over a stretch of the input.
#include <array>
#include <optional>

#include "demod/alignment.h"
#include "demod/demodulate_sample.h"
#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/demod_given.h"
#include "offline/demodulate_file.h"
#include "offline/model_choice.h"
#include "offline/read_stretch.h"

namespace quadrion::offline {

// What the options, the settings file and the measurements settle together.
struct MeasuredChain {
  BlockSettings settings;
  ChainOptions chain;  // the run's: saturating outside the specified chain
  std::optional<std::array<AlignmentEstimate, 2>> alignment;  // when measured
  bool stereoSum = false;            // no carrier found: every output its side's sum
  std::optional<ModelChoice> model;  // when chosen on the input
};

// A stream is read once: the start that the measurements read is kept in
// memory by `in` and demodulated again from there. Returns that start (no
// frames when nothing is measured, or for a file).
Stretch KeepMeasuredStart(io::TransferSource& in, bool stream, const DemodOptions& o);

// The measurements `g` asks for over `in` (a stream's over `streamStart`),
// saying their notes and result lines.
MeasuredChain MeasureOnInput(io::TransferSource& in, bool stream, const Stretch& streamStart,
                             const GivenChain& g, const io::RunHooks& hooks,
                             const DemodMessages& messages);

}  // namespace quadrion::offline
