// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one fit of a delay between two signals from their cross-spectrum, for
// the alignment on programme (demod/alignment.h) and the calibration from a
// test record's bands (offline/band_calibration.h).
//
// Each bin i holds a phasor z_i (a bin of the cross-spectrum, or its square),
// a weight w_i and its frequency turned to the phasor's units, m omega_i (m = -1
// for a cross-spectrum, 2 for its square), so that a delay d scores
//   S(d) = sum_i w_i Re(z_i e^{j m omega_i d}),
// the largest when d turns every bin back to the real axis. S is sampled on a
// grid of kGridStep from 0 to the longest delay; the best point, and the
// highest other peak of S (where a tone's half or whole period fits as well),
// say how far the best stands out. The callers refine the best point each by
// what it knows of its bins.
#include <complex>
#include <optional>
#include <vector>

namespace quadrion {

class DelayFit {
 public:
  // Samples: 0.16 rad of the doubled phase at 5 kHz.
  static constexpr double kGridStep = 0.25;

  // A bin; one of weight 0 counts for nothing.
  void Add(std::complex<double> phasor, double weight, double turnedOmega);

  // S(d).
  double Score(double delay) const;

  struct Grid {
    double best = 0;              // the grid's delay of the largest S
    double bestScore = 0;         // S there
    std::optional<double> rival;  // S at the highest other peak, if any
  };
  // S over the grid from 0 to `maxDelay`.
  Grid Scan(double maxDelay) const;

 private:
  std::vector<std::complex<double>> phasor_;
  std::vector<double> weight_, turnedOmega_;
};

}  // namespace quadrion
