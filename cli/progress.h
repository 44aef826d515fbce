// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A one-line progress bar on stderr: share done, elapsed time, speed in times
// real time and the time left. Drawn only on a terminal.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace quadrion::cli {

class Progress {
 public:
  Progress(bool enabled, std::ostream& out);
  void Begin(std::string label, int64_t totalFrames);
  void Update(int64_t framesDone);
  void End();

  // Seconds since Begin.
  double Elapsed() const;

 private:
  void Draw(int64_t framesDone);

  bool enabled_;
  std::ostream& out_;
  std::string label_;
  int64_t total_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// "1:02:03" or "2:03".
std::string FormatDuration(double seconds);

}  // namespace quadrion::cli
