// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demodulate_file.h"

#include <string>

#include "io/sound_io.h"
#include "io/transfer_source.h"
#include "offline/demod_given.h"
#include "offline/demod_measures.h"
#include "offline/demod_output_plan.h"
#include "offline/demod_outputs.h"
#include "offline/demod_run.h"
#include "offline/input_conditioning.h"
#include "offline/transfer_look.h"

namespace quadrion::offline {

using namespace io;

DemodResult DemodulateFile(const DemodOptions& given, const io::RunHooks& hooks,
                           const DemodMessages& messages) {
  // Usage errors first, before anything is read or created.
  const OutputPlan plan(given);
  GivenChain g = SettleGiven(given, messages);
  DemodOptions& o = g.options;

  InputFile file(o.input, o.allowTruncated, hooks.cancelled);
  TransferLook look(o, hooks, messages);
  // How the transfer was made, looked for on the input; never on the
  // specified chain. A file is read at its own rate first.
  if (!o.noAuto && file.seekable()) look.LookAtFile(file);
  const InputConditioning& conditioning = look.conditioning();
  TransferSource in(file, conditioning.speed);
  ConditioningFilter filter(conditioning);
  if (conditioning.Filters()) in.SetFilter(&filter);
  if (in.lengthKnown()) plan.CheckLength(in.frames());
  const bool stream = !file.seekable();
  const Stretch streamStart = KeepMeasuredStart(in, stream, o);
  // A stream's checks read the start it keeps.
  if (stream && !o.noAuto && streamStart.frames > 0) look.LookAtStreamStart(in, streamStart);
  const MeasuredChain settled = MeasureOnInput(in, stream, streamStart, g, hooks, messages);

  DemodOutputs outputs(o, file, settled.settings, settled.chain, conditioning);
  const RunOutcome run = RunChain(in, settled, o, plan, outputs, hooks, messages);
  if (file.truncatedFrom() >= 0) {
    messages(DemodMessage::kWarning,
             "warning: " + in.path() + " is truncated: its header announces " +
                 std::to_string(file.truncatedFrom()) + " frames; the " +
                 std::to_string(file.frames()) + " present were demodulated");
  }
  outputs.Install(hooks);

  DemodResult result;
  result.seconds = run.clock.Seconds();
  result.cpuSeconds = o.sideBySide ? 0 : run.clock.CpuSeconds();
  result.converted = in.converted();
  result.inputRate = in.inputRate();
  result.findings = file.findings();
  result.measured = run.measured;
  result.settings = settled.settings;
  result.chain = settled.chain;
  result.alignment = settled.alignment;
  result.conditioning = conditioning;
  result.speedDetected = look.speedDetected();
  result.wideChosen = look.wideChosen();
  result.bandLooked = look.bandLooked();
  result.checks = look.checks();
  result.conditioningClipped = filter.clipped();
  result.clipped = run.clipped;
  result.stereoSum = settled.stereoSum;
  if (!run.measured.NoCarrier() && !settled.stereoSum) result.dropouts = run.dropouts;
  result.concealed = o.concealDropouts && !settled.stereoSum;
  return result;
}

}  // namespace quadrion::offline
