#pragma once
// Measures how far one side's difference path lags its sum path, from the signal
// itself.
//
// In a CD-4 groove the sum is F + R and the difference F - R; the cross-spectrum
// of the two paths is (|F|^2 - |R|^2) times the ratio of their responses, plus
// terms in F R* that average away. So wherever front and rear differ in level,
// as in music, its phase is that of the paths' relative delay. The estimate is
// the delay whose phase slope fits the averaged cross-spectrum best between 1
// and 5 kHz: the band where a delay error costs the most separation, and above
// the low frequencies where the paths' recursive sections differ in phase.
#include <complex>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/real_fft.h"

namespace quadrion {

class PathAlignment {
 public:
  PathAlignment();

  // The sum and difference terms of consecutive frames, from a chain whose sum
  // path has no delay line.
  void Add(const double* sum, const double* diff, int count);

  // The delay to give the sum path, in samples (0 to maxDelay), rounded to
  // hundredths; empty when the signal held too little to tell (silence, or
  // front and rear alike).
  std::optional<double> Delay(double maxDelay = 200.0) const;

 private:
  static constexpr int kSegment = 8192;  // frames per averaged segment (11.7 Hz a bin)
  void AddSegment();

  std::vector<double> window_;
  std::vector<double> sum_, diff_;  // the segment being filled
  std::unique_ptr<RealFft> fft_;
  std::vector<int> bins_;                       // the bins from 1 to 5 kHz
  std::vector<std::complex<double>> cross_;     // their summed cross-spectrum
  std::vector<std::complex<double>> spectrum_;  // scratch: the sum's bins
  int segments_ = 0;
};

}  // namespace quadrion
