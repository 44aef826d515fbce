// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/half_pipeline.h"

namespace quadrion::offline {

// Runs a recording through the decoder half by half, with the I/O thread one half ahead on reading
// and one behind on writing. Run alternates between two capture and two playback buffers: while
// the decoder uses one pair, the job in job_ writes the other playback buffer and refills the
// other capture buffer. Each job is waited for before the buffers change roles.
HalfPipeline::HalfPipeline(HalfDecoder& decoder, const BlockSettings& settings, LogRecordSink* log)
    : decoder_(decoder),
      settings_(settings),
      log_(log),
      capture_{std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes),
               std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes)},
      playback_{std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes),
                std::vector<uint8_t>(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes)} {}

void HalfPipeline::RunIo(void* job) {
  IoJob& j = *static_cast<IoJob*>(job);
  // Writing comes first, so finished output goes out before the thread turns to reading further
  // input.
  if (j.write) j.steps->write(j.write, j.writeFrames);
  j.got = j.read ? j.steps->read(j.read) : 0;
}

void HalfPipeline::Io(IoJob& job) {
  job_ = job;
  io_.Start(RunIo, &job_);
  io_.Wait();
  job = job_;
}

int64_t HalfPipeline::Run(const Steps& steps, const io::RunHooks& hooks) {
  const std::shared_ptr<void> held = hooks.readingElsewhere ? hooks.readingElsewhere() : nullptr;
  // With three halves, the jobs are: read 1; read 2; write 1 and read 3; write 2 and find the end;
  // write 3.
  IoJob first{&steps, nullptr, 0, capture_[0].data(), 0};
  Io(first);
  int32_t got = first.got;
  int64_t done = 0;
  int cur = 0;
  const uint8_t* unwritten = nullptr;  // the previous half's playback frames
  int32_t unwrittenFrames = 0;
  while (got > 0) {
    steps.before(done, got);
    job_ = {&steps, unwritten, unwrittenFrames, capture_[cur ^ 1].data(), 0};
    io_.Start(RunIo, &job_);
    HalfResult r;
    try {
      r = decoder_.DecodeFrames(capture_[cur].data(), playback_[cur].data(), got, settings_, log_);
    } catch (...) {
      // The demodulation's failure is the one to report.
      try {
        // The thread still holds pointers into the buffers, so its job must end before the
        // exception leaves Run.
        io_.Wait();
      } catch (...) {
      }
      throw;
    }
    io_.Wait();
    steps.after(r, got);
    done += got;
    unwritten = playback_[cur].data();
    unwrittenFrames = got;
    got = job_.got;
    cur ^= 1;
  }
  if (unwritten) {
    IoJob last{&steps, unwritten, unwrittenFrames, nullptr, 0};
    Io(last);
  }
  return done;
}

}  // namespace quadrion::offline
