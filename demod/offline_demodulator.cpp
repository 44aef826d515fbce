// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/offline_demodulator.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "demod/chunk_chain.h"
#include "demod/half_steps.h"
#include "demod/stream_format.h"
#include "demod/task_thread.h"

namespace quadrion {

namespace {

void CheckRange(const char* name, int32_t value, ControlRange range) {
  if (!range.Contains(value)) {
    throw std::invalid_argument(std::string(name) + " " + std::to_string(value) + " is outside " +
                                std::to_string(range.min) + " to " + std::to_string(range.max));
  }
}

// Returns its argument so that the constructor can check the options inside its initialiser list:
// options_ is declared before bank_, so a bad value throws before the bank is built or a thread is
// started.
const OfflineOptions& Checked(const OfflineOptions& o) {
  CheckRange("threshold", o.positions.threshold, kThresholdRange);
  CheckRange("pre-gain", o.positions.preGain, kPreGainRange);
  CheckRange("left separation", o.positions.sepL, kSeparationRange);
  CheckRange("right separation", o.positions.sepR, kSeparationRange);
  for (const double d : o.chain.sumDelay) {
    // The test negates the accepted range, so a NaN, which fails every comparison, is refused as
    // well; 0 and kMaxSumDelay themselves pass.
    if (!(std::isfinite(d) && d >= 0 && d <= kMaxSumDelay)) {
      throw std::invalid_argument("sum delay " + std::to_string(d) + " is outside 0 to " +
                                  std::to_string(kMaxSumDelay));
    }
  }
  return o;
}

}  // namespace

// The right side's share of a half, for the worker.
struct OfflineDemodulator::RightSide {
  DemodBank* bank = nullptr;
  HalfBuffers buffers;
  int32_t frames = 0;
  BlockSettings settings;
  // Points at the array of both sides' totals in ProcessHalf's stack frame, so it is valid only
  // until that call returns.
  SideTotals (*totals)[2] = nullptr;
};

// Runs on the worker with first side 1 and a count of 1, while the caller runs side 0 on the same
// bank and totals array. The job must be filled before Start and left alone until Wait returns.
void OfflineDemodulator::RunRightSide(void* context) {
  const RightSide& job = *static_cast<const RightSide*>(context);
  RunHalfSides(job.bank->kernels(), *job.bank, 1, 1, job.buffers, job.frames, job.settings, nullptr,
               *job.totals);
}

OfflineDemodulator::OfflineDemodulator(const OfflineOptions& options, SimdLevel level)
    : options_(Checked(options)), bank_(std::make_unique<DemodBank>(options.chain, level)) {
  bank_->carrierGate = options.gate;
  if (options.twoThreads) {
    right_ = std::make_unique<RightSide>();
    worker_ = std::make_unique<TaskThread>(true);
  }
}

// Defaulted here because the header only declares RightSide and TaskThread, and unique_ptr needs
// the complete types to delete them.
OfflineDemodulator::~OfflineDemodulator() = default;

HalfMeasures OfflineDemodulator::ProcessHalf(std::span<const int32_t> left,
                                             std::span<const int32_t> right,
                                             const OfflineOutputs& out) {
  const size_t frames = left.size();
  if (right.size() != frames) {
    throw std::invalid_argument("the left and right inputs differ in length");
  }
  if (frames > static_cast<size_t>(kHalfFrames)) {
    throw std::invalid_argument("a half holds at most " + std::to_string(kHalfFrames) + " frames");
  }
  for (const std::span<int32_t>* o :
       {&out.frontLeft, &out.frontRight, &out.rearLeft, &out.rearRight}) {
    if (o->size() < frames) throw std::invalid_argument("an output is shorter than the input");
  }
  const auto n = static_cast<int32_t>(frames);
  HalfBuffers buffers;
  buffers.in[0] = left.data();
  buffers.in[1] = right.data();
  buffers.front[0] = out.frontLeft.data();
  buffers.front[1] = out.frontRight.data();
  buffers.rear[0] = out.rearLeft.data();
  buffers.rear[1] = out.rearRight.data();

  DemodBank& bank = *bank_;
  // Only the settings are filled in; both separation request flags stay false, since an offline
  // half does not go through BeginHalf.
  BlockStart start;
  start.settings = options_.positions;
  SideTotals totals[2];
  if (worker_) {
    *right_ = {&bank, buffers, n, start.settings, &totals};
    worker_->Start(RunRightSide, right_.get());
    try {
      RunHalfSides(bank.kernels(), bank, 0, 1, buffers, n, start.settings, nullptr, totals);
    } catch (...) {
      // The worker still uses this frame's totals and the caller's sample buffers, so it has to
      // finish before the exception unwinds them.
      worker_->Wait();
      throw;
    }
    worker_->Wait();
  } else {
    RunHalfSides(bank.kernels(), bank, 0, 2, buffers, n, start.settings, nullptr, totals);
  }
  // Needs both sides' totals, hence after Wait. The ports are empty and capture is null because
  // the samples came as planar words.
  const BlockResult r = FinishHalf(bank, start, totals, BlockPorts{}, nullptr, n);
  HalfMeasures m;
  m.carrierSeen = r.carrierSeen;
  m.sidePowerSum = r.sidePowerSum;
  m.powerSum = r.powerSum;
  m.inputPower = r.inputPower;
  m.sumLevel = r.sumLevel;
  m.diffLevel = r.diffLevel;
  m.gaugeLevels = r.gaugeLevels;
  m.audioWithoutCarrier = r.audioWithoutCarrier;
  return m;
}

}  // namespace quadrion
