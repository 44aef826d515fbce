// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/chain_decoder.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "demod/block_processor.h"
#include "demod/chunk_chain.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "demod/task_thread.h"

namespace quadrion {

namespace {

// Returns its argument so that it can stand in the constructor's initializer list: a bad delay
// throws before the bank is built from the options.
const ChainOptions& Checked(const ChainOptions& chain) {
  for (const double d : chain.sumDelay) {
    // Both ends are allowed, so 0 and 200 pass; the negated test also turns away NaN and
    // infinities.
    if (!(std::isfinite(d) && d >= 0 && d <= kMaxSumDelay)) {
      throw std::invalid_argument("sum delay " + std::to_string(d) + " is outside 0 to " +
                                  std::to_string(kMaxSumDelay));
    }
  }
  return chain;
}

void CheckRange(const char* name, int32_t value, ControlRange range) {
  if (!range.Contains(value)) {
    throw std::invalid_argument(std::string(name) + " " + std::to_string(value) + " is outside " +
                                std::to_string(range.min) + " to " + std::to_string(range.max));
  }
}

// The right side's bytes of the 12-byte playback frames (3-5 front, 9-11
// rear) from its planar words (bits 8 to 31 of each), as WriteSample24 writes
// them.
void FillRightSide(const int32_t* front, const int32_t* rear, int32_t frames, uint8_t* playback) {
  // The left side's bytes, 0-2 and 6-8 of each frame, are left as they are, so this can run once
  // the left side has written them.
  for (int32_t n = 0; n < frames; ++n) {
    uint8_t* p = playback + static_cast<int64_t>(n) * kPlaybackFrameBytes;
    WriteSample24(front[n], p + 3);
    WriteSample24(rear[n], p + 9);
  }
}

// The counters run on from half to half, so Decode takes them before and after and reports the
// difference. The order is the left side's pair, then the right's.
std::array<int64_t, 4> ClippedSoFar(const DemodBank& bank) {
  const SideChain& l = bank.channel(0);
  const SideChain& r = bank.channel(1);
  return {l.clipped[0], l.clipped[1], r.clipped[0], r.clipped[1]};
}

}  // namespace

// Throws at the first value out of range. DecodePlanar calls this before Decode, so a rejected
// setting leaves the filters' state and the outputs untouched.
void CheckSettings(const BlockSettings& s) {
  CheckRange("threshold", s.threshold, kThresholdRange);
  CheckRange("pre-gain", s.preGain, kPreGainRange);
  CheckRange("left separation", s.sepL, kSeparationRange);
  CheckRange("right separation", s.sepR, kSeparationRange);
}

HalfResult HalfDecoder::DecodeFrames(const uint8_t* capture, uint8_t* playback, int32_t frames,
                                     const BlockSettings& settings, LogRecordSink* log) {
  // A set playback pointer is also what tells RunTwoSides that the output is interleaved device
  // frames rather than planar words.
  HalfBuffers buffers;
  buffers.capture = capture;
  buffers.playback = playback;
  return Decode(buffers, frames, settings, log);
}

HalfResult HalfDecoder::DecodePlanar(std::span<const int32_t> left, std::span<const int32_t> right,
                                     const PlanarOutputs& out, const BlockSettings& settings) {
  const size_t frames = left.size();
  if (right.size() != frames) {
    throw std::invalid_argument("the left and right inputs differ in length");
  }
  // Compared as size_t, before the count is narrowed to int32_t for Decode.
  if (frames > static_cast<size_t>(kHalfFrames)) {
    throw std::invalid_argument("a half holds at most " + std::to_string(kHalfFrames) + " frames");
  }
  // Longer outputs are accepted; the input's length alone sets how many frames are decoded.
  for (const std::span<int32_t>* o :
       {&out.frontLeft, &out.frontRight, &out.rearLeft, &out.rearRight}) {
    if (o->size() < frames) throw std::invalid_argument("an output is shorter than the input");
  }
  CheckSettings(settings);
  HalfBuffers buffers;
  buffers.in[0] = left.data();
  buffers.in[1] = right.data();
  buffers.front[0] = out.frontLeft.data();
  buffers.front[1] = out.frontRight.data();
  buffers.rear[0] = out.rearLeft.data();
  buffers.rear[1] = out.rearRight.data();
  return Decode(buffers, static_cast<int32_t>(frames), settings, nullptr);
}

std::unique_ptr<HalfDecoder> MakeDecoder(const DecoderOptions& options) {
  return std::make_unique<ChainDecoder>(options);
}

// Gauges go left front, left rear, right front, right rear. The clipped counts are not in the
// totals, so the callers fill them in afterwards.
HalfResult HalfMeasurements(const SideTotals (&totals)[2], int32_t frames) {
  HalfResult r;
  for (int ch = 0; ch < 2; ++ch) {
    const SideTotals& t = totals[ch];
    r.powerSum += t.powerSum;
    r.sidePowerSum[ch] = t.powerSum;
    r.carrierSeen |= t.carrierSeen;
    r.gaugeLevels[2 * ch] = GaugeLevel(t.front);
    r.gaugeLevels[2 * ch + 1] = GaugeLevel(t.rear);
    r.sumLevel[ch] = t.sum;
    r.diffLevel[ch] = t.diff;
    r.inputPower += t.inputPower;
  }
  // Needs the sums of both sides, hence after the loop. For 24000 frames the input power must
  // reach 515,400,000; at exactly that, the result is true while the carrier power stays under
  // 96,000 + 515.
  r.audioWithoutCarrier = AudioWithoutCarrier(r.inputPower, r.powerSum, frames);
  return r;
}

ChainDecoder::ChainDecoder(const DecoderOptions& options)
    : owned_(std::make_unique<DemodBank>(Checked(options.chain), options.level)),
      bank_(owned_.get()) {
  bank_->carrierGate = options.gate;
  bank_->logEnabled = true;
  if (options.threads == SideThreads::kTwo) {
    worker_ = std::make_unique<TaskThread>(true);
    // Two planes of a full half each: the right side's front words first, its rear words from
    // kHalfFrames on.
    words_.resize(2 * static_cast<size_t>(kHalfFrames));
  }
}

// owned_ stays empty here, so the caller's bank is not destroyed with the decoder.
ChainDecoder::ChainDecoder(DemodBank& bank, SideThreads threads) : bank_(&bank) {
  if (threads == SideThreads::kTwo) {
    worker_ = std::make_unique<TaskThread>(true);
    words_.resize(2 * static_cast<size_t>(kHalfFrames));
  }
}

// Defined here, where TaskThread is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
ChainDecoder::~ChainDecoder() = default;

void ChainDecoder::Reset() {
  for (int ch = 0; ch < 2; ++ch) bank_->channel(ch).Reset();
}

void ChainDecoder::RunRightSide(void* context) {
  RightSide& job = *static_cast<RightSide*>(context);
  // Side 1 alone, with no log, so that records come only from the calling thread's left side.
  RunHalfSides(job.bank->kernels(), *job.bank, 1, 1, job.buffers, job.frames, *job.settings,
               nullptr, *job.totals);
}

void ChainDecoder::RunTwoSides(const HalfBuffers& buffers, int32_t frames,
                               const BlockSettings& settings, LogRecordSink* log,
                               SideTotals (&totals)[2]) {
  // On device frames only the left side writes them while both run; the
  // right side writes its own words, which go into the frames afterwards.
  HalfBuffers right = buffers;
  // Planar outputs already have separate arrays for each side, so they need no detour through
  // words_.
  if (buffers.playback) {
    right.playback = nullptr;
    right.front[1] = words_.data();
    right.rear[1] = words_.data() + kHalfFrames;
  }
  // The job holds pointers to the caller's settings and totals, so this function must not be left
  // by any path before the worker has finished.
  job_ = {bank_, right, frames, &settings, &totals};
  worker_->Start(RunRightSide, &job_);
  try {
    RunHalfSides(bank_->kernels(), *bank_, 0, 1, buffers, frames, settings, log, totals);
  } catch (...) {
    // A throwing log sink: the worker still uses the buffers.
    worker_->Wait();
    throw;
  }
  // Only after this may words_ and the right side's totals be read.
  worker_->Wait();
  if (buffers.playback) FillRightSide(right.front[1], right.rear[1], frames, buffers.playback);
}

HalfResult ChainDecoder::Decode(const HalfBuffers& buffers, int32_t frames,
                                const BlockSettings& settings, LogRecordSink* log) {
  const std::array<int64_t, 4> clippedBefore = ClippedSoFar(*bank_);
  SideTotals totals[2];
  if (worker_) {
    RunTwoSides(buffers, frames, settings, log, totals);
  } else {
    RunHalfSides(bank_->kernels(), *bank_, 0, 2, buffers, frames, settings, log, totals);
  }
  HalfResult r = HalfMeasurements(totals, frames);
  const std::array<int64_t, 4> clippedAfter = ClippedSoFar(*bank_);
  for (int i = 0; i < 4; ++i) r.clipped[i] = clippedAfter[i] - clippedBefore[i];
  return r;
}

}  // namespace quadrion
