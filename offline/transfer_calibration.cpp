// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/transfer_calibration.h"

#include <algorithm>

#include "demod/stream_format.h"
#include "offline/alignment_pass.h"
#include "offline/frame_half.h"
#include "offline/read_stretch.h"
#include "offline/run_measurement.h"
#include "offline/wall_bass.h"

namespace quadrion::offline {
namespace {

// A side whose carrier is this far below the other's has none.
constexpr double kMissingCarrierRatio = 1e-3;

}  // namespace

// Goes through the list in its order and looks at the given side's bands alone. A front band found
// first settles it as false at once; after a rear one, the next front band gives true. Rear, rear,
// front is true; a side with no band, or with rear ones only, is false.
bool RearFirst(const std::vector<TestBand>& bands, int side) {
  const TestBand* first = nullptr;
  for (const TestBand& b : bands) {
    if (b.side != side) continue;
    if (!first) {
      first = &b;
      if (b.front) return false;
    } else if (b.front) {
      return true;
    }
  }
  return false;
}

// Two passes over the input, the second resting on the first: the threshold found through a
// default decoder is the one the bands are then decoded with, through the caller's chain.
TransferCalibration CalibrateTransfer(io::TransferSource& in, const io::RunHooks& hooks,
                                      const ChainOptions& chain) {
  TransferCalibration f;
  // The threshold as Auto picks it, and each side's carrier.
  RunMeasurement fast;
  std::array<double, 2> carrier{};
  WallBass bass;
  {
    const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({});
    FrameHalf half;
    LowerRateTrace trace;
    ReadStretch(in, {}, half.capture.data(), EarlyEnd::kFailure, "threshold", hooks,
                [&](int32_t got) {
                  trace.AddCapture(half.capture.data(), got);
                  bass.Add(half.capture.data(), got);
                  const HalfResult r = half.Decode(*decoder, got, BlockSettings{});
                  fast.Add(r, got);
                  // Plain sums over all blocks; they are only compared with each other at the end,
                  // so they need no scaling by length.
                  for (int side = 0; side < 2; ++side)
                    carrier[side] += static_cast<double>(r.sidePowerSum[side]);
                });
    // The trace has seen the whole input only here, and the verdicts below are asked of `fast`
    // after it is told.
    fast.SetLowerRate(trace.Found());
  }
  // Asked before the carrier, so that an empty input gets its own message; past it the length is
  // above zero.
  if (fast.frames() == 0) throw io::Failure(in.path() + " holds no sound frames");
  if (fast.NoCarrier()) throw io::Failure(NoCarrierWarning(in.path(), fast));
  f.threshold = fast.AutoThreshold();
  f.seconds = static_cast<double>(fast.frames()) / kSampleRate;
  f.wallsOpposite = bass.Opposite();
  f.bassCorrelation = bass.correlation();

  // The chain without its sum delay, at separation 1: its outputs give each
  // side's sum and difference terms.
  const std::unique_ptr<HalfDecoder> decoder = MakeDecoder({AlignmentChain(chain)});
  BlockSettings settings;
  settings.threshold = f.threshold;
  settings.sepL = 1;
  settings.sepR = 1;
  FrameHalf half;
  // The span the pass below leaves out, in seconds.
  BandCalibration bands(static_cast<double>(kSettleFrames) / kSampleRate);
  int64_t frames = 0;
  std::vector<double> sum, diff;
  ReadStretch(in, {}, half.capture.data(), EarlyEnd::kFailure, "bands", hooks, [&](int32_t got) {
    half.Decode(*decoder, got, settings);
    // Index in this block of the first frame past the settling. With 1000 settling frames and
    // blocks of 600 it is 1000 (block skipped), then 400, then 0.
    const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - frames, 0));
    for (int side = 0; side < 2 && first < got; ++side) {
      SideTerms(half.playback.data(), first, got, side, sum, diff);
      bands.Add(side, sum.data(), diff.data(), static_cast<int>(sum.size()));
    }
    // Added last: `first` needs the count of frames before this block.
    frames += got;
  });
  bands.Finish();
  f.bands = bands.bands();
  for (int side = 0; side < 2; ++side) f.rearFirst[side] = RearFirst(f.bands, side);
  for (int side = 0; side < 2; ++side) {
    // Sums of 0.5 and 1000 put the first side in doubt, as 0.5 is below 1; its other fields keep
    // their defaults. Equal sums mark neither side.
    if (carrier[side] < kMissingCarrierRatio * carrier[1 - side]) {
      f.sides[side].doubt = CalibrationDoubt::kNoCarrier;
    } else {
      f.sides[side] = bands.Side(side, kMaxSumDelay);
    }
  }
  return f;
}

}  // namespace quadrion::offline
