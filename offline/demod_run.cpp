// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_run.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "demod/half_decoder.h"
#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "dsp/oscillator.h"
#include "io/error.h"
#include "offline/half_pipeline.h"
#include "offline/lower_rate_trace.h"
#include "offline/pre_gain.h"

namespace quadrion::offline {

using namespace io;

namespace {

// Processor time of this process so far, in seconds.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

// Frames compared where a pre-roll joins the real start.
constexpr int32_t kJoinFrames = 48;

std::vector<uint8_t> PreRoll(const uint8_t* capture, int32_t frames) {
  const int32_t period = kSampleRate / Gcd(kSampleRate, kCarrierHz);
  const int32_t lowest = frames / 2;
  const int32_t highest = frames - kJoinFrames;
  if (lowest < period || highest < lowest) return {};
  // The 24-bit sample (the word's low byte is always 0): 48 squared differences of
  // 25 bits fit in 64, as whole words' would not.
  const auto word = [&](int32_t frame, int side) {
    return static_cast<int64_t>(ReadSample24(&capture[frame * kCaptureFrameBytes + 3 * side]) >> 8);
  };
  std::array<int32_t, 2> lag{};
  for (int side = 0; side < 2; ++side) {
    int64_t best = INT64_MAX;
    for (int32_t p = lowest; p <= highest; ++p) {
      int64_t err = 0;
      for (int32_t k = 0; k < kJoinFrames && err < best; ++k) {
        const int64_t d = word(p + k, side) - word(k, side);
        err += d * d;
      }
      if (err < best) {
        best = err;
        lag[side] = p;
      }
    }
  }
  const int32_t length = std::min(lag[0], lag[1]) / period * period;
  std::vector<uint8_t> out(static_cast<size_t>(length) * kCaptureFrameBytes);
  for (int side = 0; side < 2; ++side)
    for (int32_t i = 0; i < length; ++i)
      std::copy_n(&capture[(lag[side] - length + i) * kCaptureFrameBytes + 3 * side], 3,
                  &out[i * kCaptureFrameBytes + 3 * side]);
  return out;
}

RunClock::RunClock() : cpuStart_(ProcessCpuSeconds()), start_(std::chrono::steady_clock::now()) {}

double RunClock::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double RunClock::CpuSeconds() const {
  return ProcessCpuSeconds() - cpuStart_;
}

RunOutcome RunChain(TransferSource& in, const MeasuredChain& settled, const DemodOptions& o,
                    const OutputPlan& plan, DemodOutputs& outputs, const RunHooks& hooks,
                    const DemodMessages& messages) {
  const BlockSettings& s = settled.settings;
  const std::unique_ptr<HalfDecoder> decoder =
      MakeDecoder({settled.chain, o.gate && !settled.stereoSum, o.sideThreads});
  const bool conceal = o.concealDropouts && !settled.stereoSum;
  DropoutWatch dropouts;
  std::vector<uint8_t> concealed(conceal ? kHalfFrames * kPlaybackFrameBytes : 0);
  int64_t written = 0;
  HalfPipeline pipeline(*decoder, s, outputs.log());
  LowerRateTrace trace;
  WrapCount wraps(s.preGain);
  in.Seek(0);
  RunOutcome r;  // its clock starts here
  RunMeasurement& m = r.measured;
  hooks.Begin("demod", std::max<int64_t>(in.frames(), 0));
  // Outside the specified chain the filters start settled under the carrier
  // already there, not from rest (a click at the start): the chain first runs
  // over a pre-roll made of the first half read, and that output is dropped.
  // The half then goes through as the first one read (a stream needs no seek).
  std::vector<uint8_t> first;
  int32_t firstGot = -1;  // -1: nothing held back
  if (!o.noAuto) {
    first.resize(kHalfFrames * kCaptureFrameBytes);
    firstGot = in.ReadCapture(first.data(), kHalfFrames);
    const std::vector<uint8_t> preRoll = PreRoll(first.data(), firstGot);
    const auto frames = static_cast<int32_t>(preRoll.size() / kCaptureFrameBytes);
    if (frames > 0) {
      std::vector<uint8_t> dropped(frames * kPlaybackFrameBytes);
      decoder->DecodeFrames(preRoll.data(), dropped.data(), frames, s);
    }
  }
  // To the announced end, or to the end of a stream of unknown length.
  const int64_t done =
      pipeline.Run({
                       [&](uint8_t* capture) {
                         int32_t got = firstGot;
                         if (got >= 0) {
                           std::copy_n(first.data(), got * kCaptureFrameBytes, capture);
                           firstGot = -1;
                         } else {
                           got = in.ReadCapture(capture, kHalfFrames);
                         }
                         wraps.Add(capture, got);
                         dropouts.Add(capture, got);
                         trace.AddCapture(capture, got);
                         if (got == 0) dropouts.Finish();
                         return got;
                       },
                       [&](const uint8_t* playback, int32_t frames) {
                         if (conceal) {
                           std::copy_n(playback, frames * kPlaybackFrameBytes, concealed.data());
                           dropouts.Conceal(concealed.data(), written, frames);
                           playback = concealed.data();
                         }
                         written += frames;
                         outputs.WriteBytes(playback, frames);
                       },
                       [&](int64_t before, int32_t got) { plan.CheckGrowth(before + got); },
                       [&](const HalfResult& result, int32_t got) {
                         m.Add(result, got);
                         for (int i = 0; i < 4; ++i) r.clipped[i] += result.clipped[i];
                         if (LogFile* log = outputs.log()) log->CheckWritten();
                         hooks.Progress(m.frames());
                         hooks.ThrowIfCancelled();
                       },
                   },
                   hooks);
  if (done == 0) throw Failure(in.path() + " holds no sound frames");
  hooks.End();
  // The specified chain looks for nothing on the input.
  if (!o.noAuto) m.SetLowerRate(trace.Found());
  // Not hidden by --quiet: the result is four channels of one stereo signal.
  if (m.NoCarrier()) {
    messages(DemodMessage::kWarning, NoCarrierWarning(in.path(), m));
  } else if (const std::string w = HeldSideWarning(m, s.threshold); !w.empty()) {
    messages(DemodMessage::kWarning, w);
  }
  if (const std::string w = WrapWarning(wraps); !w.empty()) messages(DemodMessage::kWarning, w);
  r.dropouts = dropouts.spans();
  return r;
}

}  // namespace quadrion::offline
