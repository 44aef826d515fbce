// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_run.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <string>

#include "demod/half_decoder.h"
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
  // To the announced end, or to the end of a stream of unknown length.
  const int64_t done =
      pipeline.Run({
                       [&](uint8_t* capture) {
                         const int32_t got = in.ReadCapture(capture, kHalfFrames);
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
