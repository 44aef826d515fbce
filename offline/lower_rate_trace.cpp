// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/lower_rate_trace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/sample24.h"
#include "demod/stream_format.h"

namespace quadrion::offline {
namespace {
constexpr std::array<int32_t, 2> kLowerRates = {44100, 48000};
constexpr double kEdgeGapHz = 500;  // either side of the half rate: a converter's transition
constexpr double kEdgeBandHz = 1000;
constexpr double kCliffTopHz = 40000;
// Below this density a bin holds nothing (24-bit units squared, summed over
// the window: about -150 dBFS), so neither side of an edge says anything.
constexpr double kEmpty = 1e-2;
// The carrier's own kilohertz stands this much above those this far either side
// (a carrier whose frequency spreads as a Gaussian of 5 kHz still gives 1.2).
constexpr double kBesideHz = 3000;
constexpr double kMinPeak = 1.1;
// A carrier at 15 kHz stands far above what is beside it (the baseband's
// pre-emphasis makes a broad hump there, some 1.2).
constexpr double kHalfSpeedPeak = 10;
}  // namespace

LowerRateTrace::LowerRateTrace()
    : window_(kSegment),
      fft_(std::make_unique<RealFft>(kSegment)),
      power_(kSegment / 2 + 1, 0.0),
      words_(static_cast<size_t>(kSegment) * 2) {
  for (int n = 0; n < kSegment; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSegment);
  }
}

LowerRateTrace::~LowerRateTrace() = default;

void LowerRateTrace::Add(const int32_t* words, int32_t frames) {
  if (frames < kSegment) return;
  for (int side = 0; side < 2; ++side) {
    for (int n = 0; n < kSegment; ++n) fft_->input()[n] = window_[n] * (words[2 * n + side] >> 8);
    fft_->Run();
    for (size_t k = 0; k < power_.size(); ++k) power_[k] += std::norm(fft_->output()[k]);
  }
  ++segments_;
}

void LowerRateTrace::AddCapture(const uint8_t* capture, int32_t frames) {
  if (frames < kSegment) return;
  for (size_t i = 0; i < words_.size(); ++i) words_[i] = ReadSample24(capture + 3 * i);
  Add(words_.data(), kSegment);
}

double LowerRateTrace::Density(double fromHz, double toHz) const {
  const double binHz = static_cast<double>(kSampleRate) / kSegment;
  const auto first = static_cast<size_t>(std::ceil(fromHz / binHz));
  const auto last = std::min(static_cast<size_t>(std::floor(toHz / binHz)), power_.size() - 1);
  double sum = 0;
  for (size_t k = first; k <= last; ++k) sum += power_[k];
  return last >= first ? sum / static_cast<double>(last - first + 1) / segments_ : 0;
}

bool LowerRateTrace::PeakAt(double hz, double factor) const {
  const double at = Density(hz - kEdgeBandHz / 2, hz + kEdgeBandHz / 2);
  const double beside =
      (Density(hz - kBesideHz - kEdgeBandHz / 2, hz - kBesideHz + kEdgeBandHz / 2) +
       Density(hz + kBesideHz - kEdgeBandHz / 2, hz + kBesideHz + kEdgeBandHz / 2)) /
      2;
  return at > factor * beside;
}

std::optional<LowerRate> LowerRateTrace::Found() const {
  if (segments_ == 0) return std::nullopt;
  // A carrier at half its frequency is a record played at half speed, not a
  // lower rate (its spectrum ends below 24 kHz too).
  if (PeakAt(kCarrierHz / 2.0, kHalfSpeedPeak) && !PeakAt(kCarrierHz, kMinPeak))
    return std::nullopt;
  for (const int32_t rate : kLowerRates) {
    const double half = rate / 2.0;
    const double below = Density(half - kEdgeGapHz - kEdgeBandHz, half - kEdgeGapHz);
    // All of it above the half rate, carrier band and all: a line spectrum's
    // gaps (a tone's sidebands) are no cliff.
    const double above = Density(half + kEdgeGapHz, kCliffTopHz);
    if (below > kEmpty && above < kCliff * below) return LowerRate{rate, false};
  }
  // Without the cliff, a converter's images can fill the carrier band, but a
  // carrier's band peaks at 30 kHz and theirs fall smoothly.
  const double at = Density(kCarrierHz - kEdgeBandHz / 2, kCarrierHz + kEdgeBandHz / 2);
  if (at > kEmpty && !PeakAt(kCarrierHz, kMinPeak)) return LowerRate{0, true};
  return std::nullopt;
}

std::string LowerRateWarning(const std::string& input, const LowerRate& found) {
  if (found.rate == 0) {
    return "warning: no carrier in " + input +
           ": its carrier band holds no 30 kHz carrier, only a smooth spectrum (a converter's "
           "images of the baseband, the transfer having gone through 44.1 or 48 kHz, or noise); "
           "front and rear cannot be told apart";
  }
  const char* rate = found.rate == 44100 ? "44.1" : "48";
  return "warning: no carrier in " + input + ": it went through " + rate +
         " kHz on its way (its spectrum ends at " + (found.rate == 44100 ? "22.05" : "24") +
         " kHz), a rate that cannot carry the 30 kHz carrier; what the chain takes for one is "
         "the converter's. Front and rear cannot be told apart: transfer at 96 kHz or more all "
         "the way";
}

}  // namespace quadrion::offline
