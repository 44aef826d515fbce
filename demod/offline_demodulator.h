// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The chain for offline callers: planar 32-bit samples of a transfer in, the
// four outputs out, one half per call as a live run on a fresh demodulator
// would see them, with the same bits and measurements as ProcessHalf on the
// device's frames. Built on the same kernels, resolved once at construction;
// a call allocates nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "dsp/simd_level.h"

namespace quadrion {

class TaskThread;

struct OfflineOptions {
  BlockSettings positions;  // each within its ControlRange
  bool gate = true;         // the carrier gate
  ChainOptions chain;       // sum delays, wide band
  // The right side on a worker thread of the demodulator's own: the same
  // results, sooner where a second core is free.
  bool twoThreads = false;
};

// What one half measured; the names of BlockResult's fields, where it has them.
struct HalfMeasures {
  bool carrierSeen = false;               // some frame had its phase measured
  std::array<int64_t, 2> sidePowerSum{};  // carrier power (I² + Q², 16-bit units) per side
  int64_t powerSum = 0;                   // both sides'
  int64_t inputPower = 0;                 // see InputPower
  std::array<int32_t, 2> sumLevel{};      // sums of LevelIncrement per side
  std::array<int32_t, 2> diffLevel{};
  std::array<int32_t, 4> gaugeLevels{};  // LF, LR, RF, RR
  bool audioWithoutCarrier = false;      // see AudioWithoutCarrier
};

// The four outputs of a half, each at least as long as the half; a sample in
// bits 8 to 31 of each word, bits 0 to 7 zero.
struct OfflineOutputs {
  std::span<int32_t> frontLeft, frontRight, rearLeft, rearRight;
};

class OfflineDemodulator {
 public:
  // Throws std::invalid_argument for options out of their ranges.
  explicit OfflineDemodulator(const OfflineOptions& options, SimdLevel level = CpuSimdLevel());
  ~OfflineDemodulator();
  OfflineDemodulator(const OfflineDemodulator&) = delete;
  OfflineDemodulator& operator=(const OfflineDemodulator&) = delete;

  // Demodulates the next half: left and right of the same length, at most
  // kHalfFrames (the last half of a transfer may be shorter); a sample in bits
  // 8 to 31 of each word, bits 0 to 7 ignored. Each call starts a half: frame
  // numbers (the oscillator's phase) start at 0. Throws std::invalid_argument,
  // before touching any state, for lengths that do not fit.
  HalfMeasures ProcessHalf(std::span<const int32_t> left, std::span<const int32_t> right,
                           const OfflineOutputs& out);

  const OfflineOptions& options() const { return options_; }
  SimdLevel level() const { return bank_->level(); }

 private:
  struct RightSide;
  static void RunRightSide(void* context);

  OfflineOptions options_;
  std::unique_ptr<DemodBank> bank_;
  std::unique_ptr<RightSide> right_;  // with twoThreads
  std::unique_ptr<TaskThread> worker_;
};

}  // namespace quadrion
