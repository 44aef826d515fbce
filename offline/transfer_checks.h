// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the input itself shows of how it was transferred: where its carrier
// lies (30 kHz, or 15 kHz for a record played at half speed), how the carrier
// band tilts (down by about 6 dB an octave behind an RIAA preamp or from a
// displacement pick-up; flat from a magnetic pick-up into a flat input), and
// whether the two walls' bass is in opposite phase (one wall inverted: music's
// bass is in phase or independent between the walls).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/read_stretch.h"
#include "offline/wall_bass.h"

namespace quadrion::offline {

struct TransferChecks {
  int64_t frames = 0;
  // Mean level of the carrier's band over that of the bands beside it, dB.
  std::array<double, 2> carrierDb{};      // 28.5-31.5 kHz
  std::array<double, 2> halfCarrierDb{};  // 14.25-15.75 kHz
  // Mean level at 21-26 kHz less that at 34-39 kHz, dB.
  std::array<double, 2> tiltDb{};
  // The carrier's band (28.5-31.5 kHz) against the baseband (100 Hz - 5 kHz), total power, dB.
  std::array<double, 2> carrierToBaseDb{};
  // The carrier's band over the noise the wide difference band adds (its
  // extra 14 kHz, at the level found at 40.5-45 kHz, where neither the
  // baseband nor a carrier at the chain's deviation reaches), dB.
  std::array<double, 2> wideCarrierToNoiseDb{};
  // Carrier drop-outs (DropoutWatch) a minute, both walls together.
  double dropoutsPerMinute = 0;
  // WallBass's correlation of the walls' bass, and its level.
  double bassCorrelation = 0;
  double bassDb = -200;

  static constexpr double kBassHz = WallBass::kBassHz;
  // Thresholds of the verdicts below.
  static constexpr double kCarrierSeenDb = 10.0;
  static constexpr double kTiltDb = 0.0;
  static constexpr double kCarrierOverBaseDb = 20.0;  // below it as well: the carrier cut
  static constexpr double kWideCarrierToNoiseDb = 20.0;
  // Drop-outs a minute above which the narrow band stays: its difference path
  // rings less after each, and the separation measured on it holds.
  static constexpr double kWideDropoutsPerMinute = 6.0;

  bool CarrierAt30k() const;
  // Sure: a carrier at 15 kHz on both walls and none at 30 kHz.
  bool HalfSpeed() const;
  // The carrier band falls to the high side, and the carrier is low against
  // the baseband, on both walls.
  bool Tilted() const;
  bool InvertedWall() const;
  // The wide band's extra noise stays kWideCarrierToNoiseDb below the carrier
  // on both walls, and drop-outs are rare.
  bool WideAllowed() const;
};

// Reads up to `seconds` from the middle of `stretch` (its conditioning filter
// in force). The hooks' stage: "checks".
TransferChecks CheckTransfer(io::TransferSource& in, const Stretch& stretch, double seconds,
                             const io::RunHooks& hooks);

}  // namespace quadrion::offline
