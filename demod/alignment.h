// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Measures how far one side's difference path lags its sum path, from the signal
// itself.
//
// In a CD-4 groove the sum is F + R and the difference F - R; each bin of the
// cross-spectrum of the two paths is (|F|^2 - |R|^2 + 2j Im(F R*)) times the
// ratio of their responses, and the term in F R* averages away over segments.
// The sign of |F|^2 - |R|^2 changes from band to band in music, so only the
// phase modulo half a turn speaks for the paths: each bin's summed
// cross-spectrum is squared, and the estimate is the delay whose doubled phase
// slope fits the squares best between 1 and 5 kHz (the band where a delay error
// costs the most separation, above the low frequencies where the paths'
// recursive sections differ in phase), each bin weighed by the inverse of its
// phase's variance over the segments. A phase known modulo half a turn lets
// other delays fit as well when the signal holds few frequencies (a tone fits
// every half period), and a phase that scatters lets the fit wander: the
// estimate is declined unless it stands clearly above every other candidate and
// its standard error is small, and unless the band holds a fair share of the
// sum term (a tone outside it leaves it to the chain's harmonics).
#include <complex>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/real_fft.h"

namespace quadrion {

// Why a side gave no alignment.
enum class AlignmentDoubt {
  kNone,
  kTooShort,      // too few segments
  kScattered,     // the bins' phases scatter too much to fit within a tenth of a sample
  kNoDifference,  // no difference signal in the band (silence, or front = rear)
  kAlike,         // front and rear of the same level: the bins do not agree
  kAmbiguous,     // too few frequencies: another delay fits almost as well
};

// The words that say why, for a note ("front and rear alike").
const char* AlignmentDoubtText(AlignmentDoubt doubt);

struct AlignmentEstimate {
  std::optional<double> delay;  // samples, rounded to hundredths; empty when declined
  AlignmentDoubt doubt = AlignmentDoubt::kNone;
  // How far the best fit stands above every other delay's: 1 - second / best
  // (0 when nothing was measured); the estimate needs kMinConfidence.
  double confidence = 0;
  // The share of the band's cross-spectrum that agrees with the best delay (0 to 1).
  double coherence = 0;
  // Twice the estimate's standard error from the bins' scatter, in samples;
  // the estimate needs at most 0.05.
  double spread = 0;
};

class PathAlignment {
 public:
  static constexpr double kMinConfidence = 0.3;

  PathAlignment();

  // The sum and difference terms of consecutive frames, from a chain whose sum
  // path has no delay line.
  void Add(const double* sum, const double* diff, int count);

  // The delay to give the sum path, 0 to maxDelay samples, or why there is none.
  AlignmentEstimate Estimate(double maxDelay = 200.0) const;

 private:
  static constexpr int kSegment = 16384;  // frames per averaged segment (5.9 Hz a bin)
  void AddSegment();

  std::vector<double> window_;
  std::vector<double> sum_, diff_;  // the segment being filled
  std::unique_ptr<RealFft> fft_;
  std::vector<int> bins_;                       // the bins from 1 to 5 kHz
  std::vector<std::complex<double>> cross_;     // their summed cross-spectrum
  std::vector<std::complex<double>> squares_;   // and its summed squares
  std::vector<double> power_;                   // their summed |cross-spectrum|^2
  std::vector<std::complex<double>> spectrum_;  // scratch: the sum's bins
  int spreadFirst_ = 0;                         // the first bin of spreadPower_
  std::vector<double> spreadPower_;             // the sum's summed power, 20 Hz to 20 kHz
  double sumPower_ = 0, diffPower_ = 0;         // in the band
  int segments_ = 0;
};

}  // namespace quadrion
