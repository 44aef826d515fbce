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
  std::vector<TestBand> bands;
  std::array<SideCalibration, 2> sides;
  double seconds = 0;
};

// Reads the transfer twice from its start, in the hooks' stages "threshold"
// and "bands" (the caller keeps a stream's start for the second). Throws
// io::Error: a Failure when it holds no sound or no carrier.
// `chain`: the difference path (and band) the bands are measured through.
TransferCalibration CalibrateTransfer(io::TransferSource& in, const io::RunHooks& hooks = {},
                                      const ChainOptions& chain = {});

}  // namespace quadrion::offline
