// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_model.h"

#include <vector>

#include "demod/stream_format.h"

namespace quadrion::offline {

// Settles which difference-path model the chain demodulates with. ModelWanted says whether the
// input is to decide it; ChooseModelOnInput then names the fallback and its basis, leaves the
// reading and the judging to ChooseModelOnTransfer, and says the result line. WithModel puts the
// choice into the settings that the later steps take.
bool ModelWanted(const GivenChain& g) {
  const DemodOptions& o = g.options;
  return o.autoMeasure && !o.noAuto && !o.diffPathGiven;
}

ModelChoice ChooseModelOnTransfer(io::TransferSource& in, const Stretch& stretch,
                                  const BlockSettings& settings, const ChainOptions& chain,
                                  bool gate, const DiffPathModel& fallback, ModelBasis basis,
                                  const ModelFit& fit, const io::RunHooks& hooks,
                                  SideThreads threads) {
  ModelChoicePass pass;
  // Room for one half. The callback lends the pass this same buffer with `got` frames in it, so
  // the pass must not keep the pointer.
  std::vector<uint8_t> capture(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  ReadStretch(in, stretch, capture.data(), EarlyEnd::kStreamMayStop, "model", hooks,
              [&](int32_t got) { pass.AddCapture(capture.data(), got); });
  // Asked only once ReadStretch has returned, so that the choice rests on the whole stretch that
  // was read.
  return pass.Choose(settings, chain, gate, fallback, basis, fit, threads);
}

ModelChoice ChooseModelOnInput(io::TransferSource& in, const Stretch& stretch, const GivenChain& g,
                               const io::RunHooks& hooks, const DemodMessages& messages) {
  const DemodOptions& o = g.options;
  // Where the transfer cannot tell, the settings file's model, else the
  // chain's own: a test tone or silence plays as it always has.
  const ModelChoice c =
      ChooseModelOnTransfer(in, stretch, g.settings, o.chain, o.gate, o.chain.diffPath,
                            g.diffPathFromSettings ? ModelBasis::kSettings : ModelBasis::kDefault,
                            {}, hooks, o.sideThreads);
  messages(DemodMessage::kResult, ModelChoiceLine(c));
  return c;
}

GivenChain WithModel(GivenChain g, const ModelChoice& choice) {
  // `g` came by value, so the caller's own GivenChain keeps its former model.
  g.options.chain.diffPath = choice.model;
  return g;
}

}  // namespace quadrion::offline
