// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Demodulates a run of halves with its reading and writing overlapped: while
// the caller's thread (and its decoder's worker) demodulate one half, an I/O
// thread writes the half before it and reads the half after it. Two buffers of
// each kind: the memory stays the same whatever the length.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "demod/block_processor.h"
#include "demod/half_decoder.h"
#include "demod/task_thread.h"
#include "io/run_hooks.h"

namespace quadrion::offline {

class HalfPipeline {
 public:
  struct Steps {
    // On the I/O thread: up to kHalfFrames capture frames into `capture`; 0 at the end.
    std::function<int32_t(uint8_t* capture)> read;
    // On the I/O thread, in order: a half's playback frames.
    std::function<void(const uint8_t* playback, int32_t frames)> write;
    // On the caller's thread, with the I/O thread idle: before a half is
    // demodulated (`done` frames before it) and after it (with its result).
    std::function<void(int64_t done, int32_t frames)> before;
    std::function<void(const HalfResult& result, int32_t frames)> after;
  };

  // The halves through `decoder` at `settings`, the records to `log` when
  // given. The I/O thread starts here, with the signal mask of the caller.
  HalfPipeline(HalfDecoder& decoder, const BlockSettings& settings, LogRecordSink* log = nullptr);

  // Reads, demodulates and writes every half; returns the frames demodulated.
  // What a step throws ends the run and comes out here, once the I/O thread has
  // let go of the buffers. Meanwhile the caller's thread holds what the hooks'
  // readingElsewhere gives.
  int64_t Run(const Steps& steps, const io::RunHooks& hooks = {});

 private:
  struct IoJob {
    const Steps* steps = nullptr;
    const uint8_t* write = nullptr;  // null: nothing to write
    int32_t writeFrames = 0;
    uint8_t* read = nullptr;  // null: nothing to read
    int32_t got = 0;          // frames read
  };
  static void RunIo(void* job);
  void Io(IoJob& job);

  HalfDecoder& decoder_;
  BlockSettings settings_;
  LogRecordSink* log_;
  std::vector<uint8_t> capture_[2];
  std::vector<uint8_t> playback_[2];
  IoJob job_;
  TaskThread io_{false};  // last: destroyed first, once its task is done
};

}  // namespace quadrion::offline
