// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Carrier drop-outs found on the input as it is read, and their concealment
// on the output: across a drop-out the difference signal (half of front less
// rear) is faded to zero and back, so that the step of the carrier's phase
// where it returns leaves no pop, and the four outputs carry each side's sum
// meanwhile.
//
// The carrier's level is the power within kBandHz of 30 kHz (the input mixed
// down and low-passed by two one-pole sections), smoothed over kSmoothMs; a
// drop-out is where it falls kDropDb below its running level for kMinMs or more. Floating point
// beside the chain, never in it; the concealment works on the output words after it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quadrion::offline {

struct DropoutSpan {
  int side = 0;
  int64_t start = 0;  // first frame without carrier
  int64_t end = 0;    // first frame with it again
};

class DropoutWatch {
 public:
  static constexpr double kBandHz = 3000.0;
  static constexpr double kSmoothMs = 0.25;
  static constexpr double kDropDb = 20.0;
  static constexpr double kMinMs = 1.0;
  // The output's reach of a drop-out beyond the input's: the carrier path's
  // group delay before it, and the equaliser's decay of the phase step after it.
  static constexpr int64_t kLeadFrames = 75;
  // How long the smoothed level takes to fall kDropDb once the carrier stops:
  // a span starts this much before the level says so.
  static constexpr int64_t kDetectLagFrames = 150;
  static constexpr int64_t kTailFrames = 75 + 960;  // 10 ms
  static constexpr int64_t kFadeFrames = 480;       // 5 ms each way

  DropoutWatch();
  // The next `frames` 6-byte capture frames.
  void Add(const uint8_t* capture, int32_t frames);
  // Closes a drop-out still open at the end.
  void Finish();

  const std::vector<DropoutSpan>& spans() const { return spans_; }
  int64_t frames() const { return n_; }
  // Fades the difference of the 12-byte playback frames from frame `first` on
  // (in place): front and rear become their mean plus or minus the scaled half
  // difference, rounded to nearest. Frames far from any drop-out keep their bytes.
  void Conceal(uint8_t* playback, int64_t first, int32_t frames);
  // The difference's gain on side `side` at frame n: 1 away from drop-outs, 0 within.
  double Gain(int side, int64_t n) const;

 private:
  struct Side {
    std::array<double, 4> iq{};  // I and Q after the first and second sections
    double level = 0;            // smoothed power
    double reference = 0;        // running level with carrier
    int64_t below = -1;          // first frame below, while it is
  };
  std::array<Side, 2> sides_{};
  std::vector<DropoutSpan> spans_;
  std::array<double, 16> cos_{}, sin_{};  // the carrier, 16 samples a period of 5 turns
  double pole_, smooth_, settle_;
  int64_t n_ = 0;
  size_t firstLive_ = 0;  // spans before this end before any frame still to conceal
};

}  // namespace quadrion::offline
