// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A transfer of a test record's bands measured for the chain's settings: the
// threshold Auto picks, and each side's separation and alignment from the
// bands where one channel plays alone (offline/band_calibration.h).
#include <array>
#include <cstdint>
#include <vector>

#include "demod/demod_bank.h"
#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/band_calibration.h"

namespace quadrion::offline {

struct TransferCalibration {
  int32_t threshold = 0;
  std::vector<TestBand> bands;  // named as the signal shows them
  std::array<SideCalibration, 2> sides;
  double seconds = 0;
  // An inverted wall swaps its front and rear (its sum turns, its difference
  // does not) and leaves the separation and delay as they are; the signal
  // shows it two ways. The walls' bass in opposite phase (WallBass): one wall,
  // which one cannot be told. A side's first band a rear one, and a front one
  // after it: test records give each side's front first, so that wall looks
  // inverted (both sides so: both walls, which their bass cannot show).
  bool wallsOpposite = false;
  double bassCorrelation = 0;
  std::array<bool, 2> rearFirst{};
};

// Whether the bands of `side` begin with a rear one that a front one follows.
bool RearFirst(const std::vector<TestBand>& bands, int side);

// Reads the transfer twice from its start, in the hooks' stages "threshold"
// and "bands" (the caller keeps a stream's start for the second). Throws
// io::Error: a Failure when it holds no sound or no carrier.
// `chain`: the difference path (and band) the bands are measured through.
TransferCalibration CalibrateTransfer(io::TransferSource& in, const io::RunHooks& hooks = {},
                                      const ChainOptions& chain = {});

}  // namespace quadrion::offline
