// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A demodulation's difference-path model, chosen from the transfer
// (offline/model_choice.h) when neither an option nor a calibration fixes it.
#include <optional>

#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/demod_given.h"
#include "offline/model_choice.h"
#include "offline/read_stretch.h"

namespace quadrion::offline {

// A plain demod aligns (and chooses its model) on this much from the middle of
// a file, unless --auto-seconds says otherwise.
inline constexpr double kModelStretchSeconds = 60.0;
inline constexpr int64_t kModelStretchFrames = static_cast<int64_t>(kModelStretchSeconds * 96000);

// A measuring run (--auto, as a plain demod is) whose model no --diff-path option gives.
bool ModelWanted(const GivenChain& g);

// The model over `stretch` of `in`: the transfer's where it can tell, else
// the settings file's, else the chain's own (the playback curve); says the
// result line.
ModelChoice ChooseModelOnInput(io::TransferSource& in, const Stretch& stretch, const GivenChain& g,
                               const io::RunHooks& hooks, const DemodMessages& messages);

// The model over `stretch` of `in`, read in the hooks' stage "model": the
// threshold and pre-gain of `settings`, the band of `chain`, `fallback` (with
// `basis`) where the transfer cannot tell.
ModelChoice ChooseModelOnTransfer(io::TransferSource& in, const Stretch& stretch,
                                  const BlockSettings& settings, const ChainOptions& chain,
                                  bool gate, const DiffPathModel& fallback, ModelBasis basis,
                                  const ModelFit& fit, const io::RunHooks& hooks,
                                  SideThreads threads = SideThreads::kOne);

// `g` with the chosen model in its chain.
GivenChain WithModel(GivenChain g, const ModelChoice& choice);

}  // namespace quadrion::offline
