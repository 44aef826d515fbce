// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_output_plan.h"

#include "io/output_transaction.h"

namespace quadrion::offline {

using namespace io;

namespace {
// Holds the outputs to four channels at three points. The constructor settles the container kind
// and compares the paths, CheckLength takes the whole length once it is known, and CheckGrowth
// asks again during the run, both using the kind settled first.
constexpr int kChannels = 4;
}  // namespace

OutputPlan::OutputPlan(const DemodOptions& o)
    : output_(o.output), tracks_(o.tracks), kind_(OutputKindFor(o.output, kChannels)) {
  std::vector<NamedPath> outputs;
  // With a track list the tracks' own paths are compared instead of o.output.
  if (o.tracks.empty()) outputs.push_back({"OUTPUT", o.output});
  for (const TrackFile& t : o.tracks) outputs.push_back({"a track", t.path});
  if (!o.logPath.empty()) outputs.push_back({"the log file", o.logPath});
  std::vector<NamedPath> inputs = {{"INPUT", o.input}};
  if (!o.settingsPath.empty()) inputs.push_back({"settings", o.settingsPath});
  CheckOutputPaths(outputs, inputs);
}

void OutputPlan::CheckLength(int64_t frames) const {
  CheckOutputFits(output_, kind_, frames, kChannels);
  if (!tracks_.empty()) CheckSideHoldsTracks(tracks_, frames);
}

void OutputPlan::CheckGrowth(int64_t frames) const {
  // The cheap question comes first; CheckOutputFits, which gets the path too, is called only when
  // the answer is no.
  if (!OutputFits(kind_, frames, kChannels)) CheckOutputFits(output_, kind_, frames, kChannels);
}

}  // namespace quadrion::offline
