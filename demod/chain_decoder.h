// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// This program's chain as a HalfDecoder: a DemodBank's two sides run chunk by
// chunk with the kernels of the bank's vector level, on one thread or with
// the right side on a worker of the decoder's own. With two threads on device
// frames only the left side writes the frames while both run; the right side
// writes planar words of its own, put into the frames once at the half's end,
// so that the threads never write the same cache line.
#include <cstdint>
#include <memory>
#include <vector>

#include "demod/demod_bank.h"
#include "demod/half_decoder.h"

namespace quadrion {

struct SideTotals;
class TaskThread;

class ChainDecoder final : public HalfDecoder {
 public:
  // On a bank of its own, built from `options`, its logging on (a record goes
  // wherever a log is given). Throws std::invalid_argument for chain options
  // out of their ranges.
  explicit ChainDecoder(const DecoderOptions& options);
  // On `bank` (the window's), which must outlive it, with its flags as the
  // window sets them. With one thread, building it allocates nothing.
  explicit ChainDecoder(DemodBank& bank, SideThreads threads = SideThreads::kOne);
  ~ChainDecoder() override;
  ChainDecoder(const ChainDecoder&) = delete;
  ChainDecoder& operator=(const ChainDecoder&) = delete;

  // The bytes and measurements of ProcessHalfPerSample on the same bank. Each
  // side reads carrierGate at its own chunk boundaries, so a toggle during
  // the half may reach the two sides a chunk apart. Log records come on the
  // caller's thread.
  HalfResult Decode(const HalfBuffers& buffers, int32_t frames, const BlockSettings& settings,
                    LogRecordSink* log) override;
  // Every stage of both sides back to its state when built.
  void Reset() override;

  DemodBank& bank() { return *bank_; }

 private:
  // The right side's share of the current half, for the worker.
  struct RightSide {
    DemodBank* bank = nullptr;
    HalfBuffers buffers;
    int32_t frames = 0;
    const BlockSettings* settings = nullptr;
    SideTotals (*totals)[2] = nullptr;
  };
  static void RunRightSide(void* job);
  void RunTwoSides(const HalfBuffers& buffers, int32_t frames, const BlockSettings& settings,
                   LogRecordSink* log, SideTotals (&totals)[2]);

  std::unique_ptr<DemodBank> owned_;
  DemodBank* bank_;
  // With two threads: the worker, and the right side's front and rear words
  // for a half on device frames.
  std::unique_ptr<TaskThread> worker_;
  RightSide job_;
  std::vector<int32_t> words_;
};

// The measurements of a half from its sides' totals.
HalfResult HalfMeasurements(const SideTotals (&totals)[2], int32_t frames);

}  // namespace quadrion
