#include "demod/alignment.h"

#include <cmath>
#include <numbers>

#include "demod/stream_format.h"

namespace quadrion {
namespace {
constexpr double kLowHz = 1000.0;
constexpr double kHighHz = 5000.0;
}  // namespace

PathAlignment::PathAlignment() : window_(kSegment), fft_(std::make_unique<RealFft>(kSegment)) {
  for (int n = 0; n < kSegment; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSegment);
  }
  const double binHz = static_cast<double>(kSampleRate) / kSegment;
  for (int k = static_cast<int>(std::ceil(kLowHz / binHz)); k * binHz <= kHighHz; ++k) {
    bins_.push_back(k);
  }
  cross_.assign(bins_.size(), 0.0);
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
  for (size_t i = 0; i < bins_.size(); ++i) spectrum_[i] = fft_->output()[bins_[i]];
  for (int n = 0; n < kSegment; ++n) in[n] = window_[n] * diff_[n];
  fft_->Run();
  for (size_t i = 0; i < bins_.size(); ++i) {
    cross_[i] += fft_->output()[bins_[i]] * std::conj(spectrum_[i]);
  }
  ++segments_;
  // Segments overlap by half: the Hann window would otherwise waste the frames at their ends.
  sum_.erase(sum_.begin(), sum_.begin() + kSegment / 2);
  diff_.erase(diff_.begin(), diff_.begin() + kSegment / 2);
}

std::optional<double> PathAlignment::Delay(double maxDelay) const {
  if (segments_ == 0) return std::nullopt;
  const size_t count = bins_.size();
  std::vector<double> omega(count);
  for (size_t i = 0; i < count; ++i) omega[i] = 2 * std::numbers::pi * bins_[i] / kSegment;
  // diff[n] = sum[n - tau] gives cross_ = |S|^2 e^{-j w tau}: turned back by the
  // right tau, the bins add up in phase. First the whole range in quarter samples.
  auto steered = [&](double tau) {
    std::complex<double> total = 0;
    for (size_t i = 0; i < count; ++i) total += cross_[i] * std::polar(1.0, omega[i] * tau);
    return total;
  };
  double best = 0, bestSize = -1;
  for (double tau = 0; tau <= maxDelay; tau += 0.25) {
    const double size = std::abs(steered(tau));
    if (size > bestSize) {
      bestSize = size;
      best = tau;
    }
  }
  double power = 0;
  for (const auto& c : cross_) power += std::abs(c);
  // Front and rear alike (or silence): the bins do not add up to a clear peak.
  if (!(power > 0) || bestSize < 0.5 * power) return std::nullopt;

  // Then the least-squares fit of the remaining phase slope, twice over.
  const double sign = steered(best).real() < 0 ? -1.0 : 1.0;
  for (int pass = 0; pass < 2; ++pass) {
    double num = 0, den = 0;
    for (size_t i = 0; i < count; ++i) {
      // Each bin weighs by its size: where front and rear differ most, the
      // phase is surest.
      const std::complex<double> turned = sign * cross_[i] * std::polar(1.0, omega[i] * best);
      const double weight = std::abs(cross_[i]);
      num += weight * omega[i] * std::arg(turned);
      den += weight * omega[i] * omega[i];
    }
    best -= num / den;
  }
  best = std::round(best * 100) / 100;
  if (best < 0 || best > maxDelay) return std::nullopt;
  return best;
}

}  // namespace quadrion
