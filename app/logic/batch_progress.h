// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How far a batch of demodulations has come as one share across its inputs
// and their stages (the measuring passes, then the demodulation), and the
// time it still needs. The work is counted in frames: every pass reads the
// transfer at about the same speed. Toolkit-free; one thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrion {

class BatchProgress {
 public:
  // `frames`: each input's length in 96 kHz frames, 0 where it is not known.
  explicit BatchProgress(std::vector<int64_t> frames);

  // Input `input` is in `stage` (a name other than the last one starts a new
  // stage) of `total` frames, `done` of them read.
  void Stage(size_t input, std::string_view stage, int64_t total, int64_t done);
  // Input `input` is over (done, failed or skipped).
  void Over(size_t input);
  // The share of the whole batch done, 0 to 1; it never goes back.
  double Share();

 private:
  struct Input {
    int64_t frames = 0;
    int64_t completed = 0;  // frames of the stages over
    int64_t measuring = 0;  // frames of the stages before the demodulation
    std::string stage;
    int64_t total = 0, done = 0;
    bool demodBegun = false, started = false, over = false;
  };
  double Expected(const Input& in) const;
  double TypicalFrames() const;

  std::vector<Input> inputs_;
  double shown_ = 0;
};

// "About 2 min 10 s left" from the time so far and the share done; empty
// while the share is too small to tell.
std::string TimeLeftText(double elapsedSeconds, double share);

// A job's progress in one line, for a title or a status text:
// "Demodulate to files 42 % · side 1 (1 of 2): demod · About 10 s left".
std::string JobProgressText(std::string_view job, std::string_view step, double share,
                            double elapsedSeconds);

}  // namespace quadrion
