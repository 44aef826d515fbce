// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whether a 96 kHz transfer went through 44.1 or 48 kHz on its way: such a
// rate cannot carry the 30 kHz carrier, but what a converter leaves above its
// Nyquist frequency can pass the chain's own check for a carrier (the top of
// the baseband at 20 to 22 kHz reaches the carrier band-pass, and images of the
// baseband fill it).
//
// Two traces in the input's long-term spectrum tell it:
// - a cliff at the lower rate's half: everything above it to 40 kHz holds a
//   thousandth or less of the power density of the kilohertz just below (a
//   genuine transfer has its carrier there), or
// - a carrier band without a carrier: a converter's images of the baseband
//   fill it smoothly, where a carrier's band peaks at 30 kHz (the rate cannot
//   be told then).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/real_fft.h"

namespace quadrion::offline {

struct LowerRate {
  int32_t rate = 0;     // 44100 or 48000; 0: found by the images, the rate untold
  bool images = false;  // found as images, not as a cliff
};

class LowerRateTrace {
 public:
  static constexpr int kSegment = 8192;  // frames analysed from each half given
  static constexpr double kCliff = 1e-3;

  LowerRateTrace();
  ~LowerRateTrace();

  // A half's interleaved (left, right) input words, 24-bit in bits 8 to 31:
  // its first kSegment frames count.
  void Add(const int32_t* words, int32_t frames);
  // The same on 6-byte capture frames.
  void AddCapture(const uint8_t* capture, int32_t frames);

  // The lower rate the transfer went through, if it shows one.
  std::optional<LowerRate> Found() const;

 private:
  double Density(double fromHz, double toHz) const;  // mean power a bin
  // Its kilohertz stands `factor` times above those beside it, as a carrier's.
  bool PeakAt(double hz, double factor) const;
  std::vector<double> window_;
  std::unique_ptr<RealFft> fft_;
  std::vector<double> power_;   // both sides' summed power a bin
  std::vector<int32_t> words_;  // scratch: a segment of capture frames
  int64_t segments_ = 0;
};

// The warning for a transfer that went through a lower rate, naming it.
std::string LowerRateWarning(const std::string& input, const LowerRate& found);

}  // namespace quadrion::offline
