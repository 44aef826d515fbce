// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_outputs.h"

#include <string>
#include <vector>

#include "io/output_transaction.h"
#include "offline/chain_text.h"
#include "settings/number_text.h"
#include "version.h"

namespace quadrion::offline {

using namespace io;

namespace {

// The transfer's tags, and in the software field what made the result.
SoundTags ResultTags(SoundTags tags, const BlockSettings& s, const DemodOptions& o,
                     const ChainOptions& chain, const InputConditioning& conditioning) {
  std::string software = CFormat(
      "%s %s demod: threshold %d, pre-gain %d, separation left %d, right %d, "
      "gate %s, sum delay %s",
      o.software.c_str(), kVersion, s.threshold, s.preGain, s.sepL, s.sepR, o.gate ? "on" : "off",
      SumDelayText(chain).c_str());
  // Added only when there is conditioning to tell of, so an input taken as it is gets no empty ";
  // input: " at the end.
  if (const std::string c = ConditioningText(conditioning); !c.empty()) software += "; input: " + c;
  // `tags` is this function's own copy: the software field is set there, and the input's tags stay
  // as read.
  SetTag(tags, SF_STR_SOFTWARE, software);
  return tags;
}

}  // namespace

// Sets exactly one of output_ and tracks_, by whether the track list is empty, and log_ only for a
// given path. WriteBytes and Install rely on this and do not look for a case with neither.
DemodOutputs::DemodOutputs(const DemodOptions& o, const InputFile& input, const BlockSettings& s,
                           const ChainOptions& chain, const InputConditioning& conditioning) {
  if (o.tracks.empty()) {
    output_ = std::make_unique<OutputFile>(o.output, 4);
    output_->SetTags(ResultTags(input.tags(), s, o, chain, conditioning));
    // Only the single file gets the broadcast info here; the track writer is handed the tags
    // alone.
    if (const auto bext = input.broadcastInfo()) output_->SetBroadcastInfo(*bext);
  } else {
    tracks_ = std::make_unique<TrackWriter>(o.tracks,
                                            ResultTags(input.tags(), s, o, chain, conditioning));
  }
  if (!o.logPath.empty()) log_ = std::make_unique<LogFile>(o.logPath);
}

void DemodOutputs::WriteBytes(const uint8_t* playback, int32_t frames) {
  if (output_) {
    output_->WriteBytes(playback, frames);
  } else {
    tracks_->WriteBytes(playback, frames);
  }
}

void DemodOutputs::Install(const RunHooks& hooks) {
  // Every output complete and checked before any of them replaces a file.
  if (output_) output_->Finish();
  if (tracks_) tracks_->Finish();
  if (log_) log_->Finish();
  // The files are complete but still under their temporary names, so a cancel thrown here leaves
  // before any result has replaced a file.
  hooks.ThrowIfCancelled();
  std::vector<TempFile*> results =
      tracks_ ? tracks_->temps() : std::vector<TempFile*>{&output_->temp()};
  // Without a log a null entry goes into the list, so InstallAll has to accept one.
  results.push_back(log_ ? &log_->temp() : nullptr);
  hooks.BeforeInstall();
  InstallAll(results);
}

}  // namespace quadrion::offline
