// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "demod/stream_format.h"

namespace quadrion::cli {

std::string FormatDuration(double seconds) {
  // Rounded before it is split, so 59.6 gives "1:00", not "0:60"; 3725 gives "1:02:05". Negative
  // times count as 0.
  const auto s = static_cast<int64_t>(std::max(0.0, std::round(seconds)));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return text;
}

Progress::Progress(bool enabled, std::ostream& out) : enabled_(enabled), out_(out) {}

void Progress::Begin(std::string label, int64_t totalFrames) {
  label_ = std::move(label);
  total_ = totalFrames;
  start_ = std::chrono::steady_clock::now();
  // Set back by a second so that the first Update passes the 100 ms limit and draws the empty bar
  // at once.
  lastDraw_ = start_ - std::chrono::seconds(1);
  Update(0);
}

double Progress::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Update(int64_t framesDone) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw(framesDone);
}

// Calls Draw directly, past the time limit in Update, so that the bar ends at its total even just
// after another draw.
void Progress::End() {
  if (!enabled_) return;
  Draw(total_);
  out_ << '\n' << std::flush;
}

void Progress::Draw(int64_t done) {
  constexpr int kWidth = 30;
  // A total of 0 or less shows as complete. The clamp also keeps kWidth - filled from going
  // negative, which the string constructor below could not take.
  const double share = total_ > 0 ? std::clamp(static_cast<double>(done) / total_, 0.0, 1.0) : 1.0;
  const double elapsed = Elapsed();
  const double audio = static_cast<double>(done) / kSampleRate;
  const double speed = elapsed > 0 ? audio / elapsed : 0.0;
  // The rest of the audio at the average speed so far: 60 s done in 2 s is 30x, so 120 s more take
  // 4 s.
  const double left = speed > 0 ? static_cast<double>(total_ - done) / kSampleRate / speed : 0.0;
  const int filled = static_cast<int>(share * kWidth);
  char line[256];
  // The carriage return puts each draw over the one before; End adds the newline.
  std::snprintf(line, sizeof line, "\r%-10s [%s%s] %3d%%  %s elapsed  %6.1fx  %s left ",
                label_.c_str(), std::string(filled, '#').c_str(),
                std::string(kWidth - filled, '.').c_str(), static_cast<int>(share * 100),
                FormatDuration(elapsed).c_str(), speed, FormatDuration(left).c_str());
  out_ << line << std::flush;
}

}  // namespace quadrion::cli
