// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/band_lanes.h"

namespace quadrion::offline {

// Runs two filters of four sections in step, one in each vector lane. The constructor pairs their
// coefficients and present state, and Run() carries that state from call to call, so a signal may
// be given in pieces.
BandLanes::BandLanes(const BandLimit& first, const BandLimit& second) {
  for (size_t k = 0; k < sections_.size(); ++k) {
    const FloatBiquad& a = first.sections()[k];
    const FloatBiquad& b = second.sections()[k];
    sections_[k] = {Pair{a.b0, b.b0}, Pair{a.b1, b.b1}, Pair{a.b2, b.b2},
                    Pair{a.a1, b.a1}, Pair{a.a2, b.a2}, Pair{a.x1, b.x1},
                    Pair{a.x2, b.x2}, Pair{a.y1, b.y1}, Pair{a.y2, b.y2}};
  }
}

void BandLanes::Run(const double* in0, const double* in1, double* out0, double* out1, int count) {
  std::array<Section, 4> s = sections_;  // locals: the state stays in registers
  for (int n = 0; n < count; ++n) {
    Pair x = {in0[n], in1[n]};
    for (Section& q : s) {
      // FloatBiquad::Process's sum, term by term from the left.
      const Pair y = q.b0 * x + q.b1 * q.x1 + q.b2 * q.x2 - q.a1 * q.y1 - q.a2 * q.y2;
      q.x2 = q.x1;
      q.x1 = x;
      q.y2 = q.y1;
      q.y1 = y;
      x = y;
    }
    // Both inputs of frame n were read before this write, so an output may share its array with an
    // input.
    out0[n] = x[0];
    out1[n] = x[1];
  }
  sections_ = s;
}

}  // namespace quadrion::offline
