// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/batch_progress.h"

#include <algorithm>
#include <cmath>

namespace quadrion {
namespace {
// The stage that reads the whole input and writes it; the others measure before it.
constexpr std::string_view kDemodStage = "demod";
}  // namespace

BatchProgress::BatchProgress(std::vector<int64_t> frames) {
  for (int64_t f : frames) inputs_.push_back({.frames = std::max<int64_t>(f, 0)});
}

void BatchProgress::Stage(size_t input, std::string_view stage, int64_t total, int64_t done) {
  if (input >= inputs_.size()) return;
  Input& in = inputs_[input];
  if (!in.started || stage != in.stage) {
    in.completed += in.total;
    in.stage.assign(stage);
    in.total = 0;
    in.started = true;
    if (stage == kDemodStage && !in.demodBegun) {
      in.demodBegun = true;
      in.measuring = in.completed;
    }
  }
  in.total = std::max<int64_t>(total, 0);
  in.done = std::clamp<int64_t>(done, 0, in.total);
}

void BatchProgress::Over(size_t input) {
  if (input >= inputs_.size()) return;
  Input& in = inputs_[input];
  in.completed += in.total;
  in.total = in.done = 0;
  in.over = true;
}

double BatchProgress::TypicalFrames() const {
  double sum = 0;
  int known = 0;
  for (const Input& in : inputs_) {
    if (in.frames > 0) {
      sum += static_cast<double>(in.frames);
      ++known;
    }
  }
  return known > 0 ? sum / known : 1.0;
}

// The frames an input will read in all: what its stages read so far, and a
// demodulation of its whole length if that has not begun, measured as much
// more as the inputs that got to their demodulation needed before it.
double BatchProgress::Expected(const Input& in) const {
  if (in.over) return static_cast<double>(in.completed);
  double measuring = 0, demodulating = 0;
  for (const Input& o : inputs_) {
    if (o.demodBegun && o.frames > 0) {
      measuring += static_cast<double>(o.measuring);
      demodulating += static_cast<double>(o.frames);
    }
  }
  const double length = in.frames > 0 ? static_cast<double>(in.frames) : TypicalFrames();
  const double seen = static_cast<double>(in.completed + in.total);
  if (in.demodBegun) return seen;
  const double ratio = demodulating > 0 ? measuring / demodulating : 0.0;
  return std::max(seen + length, length * (1.0 + ratio));
}

double BatchProgress::Share() {
  double expected = 0, done = 0;
  for (const Input& in : inputs_) {
    expected += Expected(in);
    done += static_cast<double>(in.completed + in.done);
  }
  if (expected > 0) shown_ = std::max(shown_, std::min(done / expected, 1.0));
  return shown_;
}

std::string TimeLeftText(double elapsedSeconds, double share) {
  // Before 2 % or 2 s the rate is mostly the start's overhead.
  if (share < 0.02 || elapsedSeconds < 2 || share >= 1) return {};
  const long left = std::lround(elapsedSeconds * (1 - share) / share);
  if (left < 5) return "A few seconds left";
  if (left < 60) return "About " + std::to_string((left + 4) / 5 * 5) + " s left";
  if (left < 3600) {
    const long minutes = left / 60, seconds = left % 60 / 10 * 10;
    return "About " + std::to_string(minutes) + " min" +
           (minutes < 10 && seconds > 0 ? " " + std::to_string(seconds) + " s" : "") + " left";
  }
  return "About " + std::to_string(left / 3600) + " h " + std::to_string(left % 3600 / 60) +
         " min left";
}

std::string JobProgressText(std::string_view job, std::string_view step, double share,
                            double elapsedSeconds) {
  const int percent = static_cast<int>(std::clamp(share, 0.0, 1.0) * 100);
  std::string text = std::string(job) + " " + std::to_string(percent) + " %";
  if (!step.empty()) text += " \u00b7 " + std::string(step);
  const std::string left = TimeLeftText(elapsedSeconds, share);
  if (!left.empty()) text += " \u00b7 " + left;
  return text;
}

}  // namespace quadrion
