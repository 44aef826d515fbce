// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a transfer was made, looked for on the input before a demodulation: the
// checks' warnings, a half-speed file read at its speed, and the band a first
// run takes. Never on the specified chain.
#include <optional>

#include "io/run_hooks.h"
#include "io/sound_io.h"
#include "io/transfer_source.h"
#include "offline/demodulate_file.h"
#include "offline/input_conditioning.h"
#include "offline/read_stretch.h"
#include "offline/transfer_checks.h"

namespace quadrion::offline {

class TransferLook {
 public:
  // `options` takes the band chosen (its chain's wide) and must outlive this.
  TransferLook(DemodOptions& options, const io::RunHooks& hooks, const DemodMessages& messages);

  // A seekable file, read at its own rate first and again at half speed when
  // found so; left at its start.
  void LookAtFile(io::InputFile& file);
  // A stream's start, kept in memory by `in`.
  void LookAtStreamStart(io::TransferSource& in, const Stretch& start);

  const InputConditioning& conditioning() const { return conditioning_; }
  const std::optional<TransferChecks>& checks() const { return checks_; }
  bool speedDetected() const { return speedDetected_; }
  bool wideChosen() const { return wideChosen_; }
  bool bandLooked() const { return chooseBand_ && checks_; }

 private:
  void Take(const TransferChecks& c, bool isFile);

  DemodOptions& o_;
  const io::RunHooks& hooks_;
  const DemodMessages& messages_;
  InputConditioning conditioning_;
  std::optional<TransferChecks> checks_;
  bool speedDetected_ = false;
  bool wideChosen_ = false;
  bool chooseBand_ = false;
};

}  // namespace quadrion::offline
