// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/alignment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/delay_fit.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {
constexpr double kLowHz = 1000.0;
constexpr double kHighHz = 5000.0;
// About 1.5 s: fewer segments leave too little scatter to judge a bin by.
constexpr int kMinSegments = 16;
// A difference term this far below the sum term in the band (-20 dB; front and
// rear the same give -46 dB, front alone +25 dB), or this weak, is the chain's
// own noise and leakage, not programme (a silent side gives -61 dBFS, quiet
// music at -45 dBFS about -20 dBFS).
constexpr double kMinDifferenceShare = 1e-2;
constexpr double kMinDifferenceDbfs = -50.0;
constexpr double kFullScale24 = 8388608.0;
// Below this coherence a weak peak says front and rear alike rather than ambiguous.
constexpr double kMinCoherence = 0.3;
// Bins this far below the loudest (-60 dB) hold leakage, not programme.
constexpr double kFloor = 1e-6;
// A bin's phase variance is taken as at least this (rad^2), so that no bin
// counts without limit.
constexpr double kMinVariance = 1e-6;
// Neighbouring bins of a Hann window and half-overlapping segments are not
// independent: the standard error from the bins' scatter is taken twice over.
constexpr double kErrorMargin = 2.0;
// An estimate whose spread (twice the standard error) exceeds this is too
// uncertain for the tenth of a sample a side needs.
constexpr double kMaxSpread = 0.05;
// The band must hold at least this share (-30 dB) of the sum term's power from
// 20 Hz to 20 kHz: tones outside it leave the band to the chain's harmonics
// and leakage, whose phases fit some delay by chance (a 100 Hz tone gave 136
// samples, a 300 Hz one 44.5); programme, even under a loud tone, holds far more.
constexpr double kSpreadLowHz = 20.0, kSpreadHighHz = 20000.0;
constexpr double kMinBandShare = 1e-3;
}  // namespace

const char* AlignmentDoubtText(AlignmentDoubt doubt) {
  switch (doubt) {
    case AlignmentDoubt::kNone:
      return "";
    case AlignmentDoubt::kTooShort:
      return "too short to tell";
    case AlignmentDoubt::kScattered:
      return "its phase scatters too much to fit a tenth of a sample: front and rear close in "
             "level or sharing much, reverb or noise; a longer stretch may tell";
    case AlignmentDoubt::kNoDifference:
      return "no difference signal: silent, or front and rear the same";
    case AlignmentDoubt::kAlike:
      return "front and rear alike in level";
    case AlignmentDoubt::kAmbiguous:
      return "too few frequencies to decide";
  }
  return "";
}

PathAlignment::PathAlignment() : window_(kSegment), fft_(std::make_unique<RealFft>(kSegment)) {
  for (int n = 0; n < kSegment; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSegment);
  }
  const double binHz = static_cast<double>(kSampleRate) / kSegment;
  for (int k = static_cast<int>(std::ceil(kLowHz / binHz)); k * binHz <= kHighHz; ++k) {
    bins_.push_back(k);
  }
  spreadFirst_ = static_cast<int>(std::ceil(kSpreadLowHz / binHz));
  spreadPower_.assign(static_cast<size_t>(kSpreadHighHz / binHz) - spreadFirst_ + 1, 0.0);
  cross_.assign(bins_.size(), 0.0);
  squares_.assign(bins_.size(), 0.0);
  power_.assign(bins_.size(), 0.0);
  spectrum_.resize(bins_.size());
  sum_.reserve(kSegment);
  diff_.reserve(kSegment);
}

void PathAlignment::Add(const double* sum, const double* diff, int count) {
  for (int n = 0; n < count; ++n) {
    sum_.push_back(sum[n]);
    diff_.push_back(diff[n]);
    if (static_cast<int>(sum_.size()) == kSegment) AddSegment();
  }
}

void PathAlignment::AddSegment() {
  double* in = fft_->input();
  for (int n = 0; n < kSegment; ++n) in[n] = window_[n] * sum_[n];
  fft_->Run();
  for (size_t k = 0; k < spreadPower_.size(); ++k) {
    spreadPower_[k] += std::norm(fft_->output()[spreadFirst_ + k]);
  }
  for (size_t i = 0; i < bins_.size(); ++i) {
    spectrum_[i] = fft_->output()[bins_[i]];
    sumPower_ += std::norm(spectrum_[i]);
  }
  for (int n = 0; n < kSegment; ++n) in[n] = window_[n] * diff_[n];
  fft_->Run();
  for (size_t i = 0; i < bins_.size(); ++i) {
    const std::complex<double> d = fft_->output()[bins_[i]];
    diffPower_ += std::norm(d);
    const std::complex<double> cross = d * std::conj(spectrum_[i]);
    cross_[i] += cross;
    squares_[i] += cross * cross;
    power_[i] += std::norm(cross);
  }
  ++segments_;
  // Segments overlap by half: the Hann window would otherwise waste the frames at their ends.
  sum_.erase(sum_.begin(), sum_.begin() + kSegment / 2);
  diff_.erase(diff_.begin(), diff_.begin() + kSegment / 2);
}

AlignmentEstimate PathAlignment::Estimate(double maxDelay) const {
  AlignmentEstimate e;
  if (segments_ < kMinSegments) {
    e.doubt = AlignmentDoubt::kTooShort;
    return e;
  }
  // The band's RMS in dB relative to a full-scale 24-bit sine: the Hann
  // window keeps 3/8 of the power, the band's bins stand for both halves of the spectrum.
  auto dbfs = [&](double power) {
    const double meanSquare = power * 16.0 / 3.0 / kSegment / kSegment / segments_;
    return 10 * std::log10(meanSquare / (kFullScale24 * kFullScale24 / 2));
  };
  // Sound whose band holds next to nothing is a few tones outside it, not
  // silence nor front = rear.
  double whole = 0;
  for (const double p : spreadPower_) whole += p;
  if (dbfs(whole) > kMinDifferenceDbfs && !(sumPower_ > kMinBandShare * whole)) {
    e.doubt = AlignmentDoubt::kAmbiguous;
    return e;
  }
  if (!(diffPower_ > kMinDifferenceShare * sumPower_) || !(dbfs(diffPower_) > kMinDifferenceDbfs)) {
    e.doubt = AlignmentDoubt::kNoDifference;
    return e;
  }
  // Each bin's summed cross-spectrum has a phase error whose variance is, from
  // the segments' own scatter about it, sum |C|^2 sin^2(arg C - arg sum C) /
  // |sum C|^2; each bin counts by the inverse of that variance (bins far below
  // the loudest, where nothing but leakage lies, not at all).
  const size_t count = bins_.size();
  double loudest = 0;
  for (const auto& c : cross_) loudest = std::max(loudest, std::norm(c));
  std::vector<double> omega(count), weight(count, 0.0);
  std::vector<std::complex<double>> turn(count);  // the doubled phase, as a unit phasor
  double total = 0;
  for (size_t i = 0; i < count; ++i) {
    omega[i] = 2 * std::numbers::pi * bins_[i] / kSegment;
    const double size = std::norm(cross_[i]);
    if (!(size > kFloor * loudest)) continue;
    turn[i] = cross_[i] * cross_[i] / size;
    const double scatter = (power_[i] - (squares_[i] * std::conj(turn[i])).real()) / 2;
    weight[i] = size / std::max(scatter, kMinVariance * size);
    total += std::sqrt(weight[i]);
  }
  // diff[n] = sum[n - tau] gives cross = (|F|^2 - |R|^2) e^{-j w tau}, whose
  // square turned back by the right tau is real and positive in every bin.
  // First every candidate on a grid, by the real part of the sum (each bin
  // weighed by the square root of its weight, which keeps the band wide and the
  // other candidates low): its magnitude alone would not see a tone's phase,
  // nor so the half period by which a tone is ambiguous. Every other candidate
  // lies beyond the best one's lobe, at another peak.
  DelayFit fit;
  for (size_t i = 0; i < count; ++i) {
    if (weight[i] > 0) fit.Add(turn[i], std::sqrt(weight[i]), 2 * omega[i]);
  }
  const DelayFit::Grid grid = fit.Scan(maxDelay);
  const double second = grid.rival.value_or(-total);
  e.coherence = total > 0 ? std::max(grid.bestScore / total, 0.0) : 0;
  e.confidence = grid.bestScore > 0 ? std::clamp(1 - second / grid.bestScore, 0.0, 1.0) : 0;
  if (e.confidence < kMinConfidence) {
    e.doubt = e.coherence < kMinCoherence ? AlignmentDoubt::kAlike : AlignmentDoubt::kAmbiguous;
    return e;
  }

  // Then the weighted least-squares fit of the remaining doubled phase slope,
  // twice over, and its standard error.
  double tau = grid.best;
  double den = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double num = 0;
    den = 0;
    for (size_t i = 0; i < count; ++i) {
      const double residual = std::arg(turn[i] * std::polar(1.0, 2 * omega[i] * tau));
      num += weight[i] * omega[i] * residual;
      den += weight[i] * omega[i] * omega[i];
    }
    tau -= num / (2 * den);
  }
  e.spread = kErrorMargin / std::sqrt(den);
  if (e.spread > kMaxSpread) {
    e.doubt = AlignmentDoubt::kScattered;
    return e;
  }
  tau = std::round(tau * 100) / 100;
  if (tau < 0 || tau > maxDelay) {
    e.doubt = AlignmentDoubt::kAmbiguous;
    return e;
  }
  e.delay = tau;
  return e;
}

}  // namespace quadrion
