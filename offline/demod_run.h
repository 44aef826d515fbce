// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A demodulation's run: the settled chain over the whole input into the
// outputs, with the drop-outs watched (and concealed when asked), the words
// that wrap counted and the lower rate traced, and the warnings of what it found.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/demod_measures.h"
#include "offline/demod_output_plan.h"
#include "offline/demod_outputs.h"
#include "offline/demodulate_file.h"
#include "offline/dropout_watch.h"
#include "offline/run_measurement.h"

namespace quadrion::offline {

// Wall and processor time from its start: the speed on one core, whatever else
// the machine is doing.
class RunClock {
 public:
  RunClock();
  double Seconds() const;
  double CpuSeconds() const;

 private:
  double cpuStart_;
  std::chrono::steady_clock::time_point start_;
};

struct RunOutcome {
  RunMeasurement measured;
  // Output words held at full scale, in the gauges' order (LF, LR, RF, RR).
  std::array<int64_t, 4> clipped{};
  std::vector<DropoutSpan> dropouts;  // every one found
  RunClock clock;                     // started as the first half was read
};

// What the chain runs over, its output dropped, before the first `frames`
// capture frames of an input so that it starts settled (none when too few): on
// each side a stretch of them that ends at the lag where its own signal best
// repeats the start, so the carrier's phase and the sound go on across the
// join; its length a whole number of the oscillator's periods, so the
// oscillator goes on too.
std::vector<uint8_t> PreRoll(const uint8_t* capture, int32_t frames);

// Outside the specified chain (without noAuto) the chain first runs over the PreRoll of
// the first half. Throws io::Failure for an input without a sound frame, io::Cancelled() once
// the hooks say so.
RunOutcome RunChain(io::TransferSource& in, const MeasuredChain& settled, const DemodOptions& o,
                    const OutputPlan& plan, DemodOutputs& outputs, const io::RunHooks& hooks,
                    const DemodMessages& messages);

}  // namespace quadrion::offline
