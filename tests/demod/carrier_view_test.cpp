// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/carrier_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "demod/block_processor.h"

namespace quadrion {
namespace {

// A carrier-band sine on each side: the half's spectrum shows each at its level in
// its own band and little elsewhere, and only while the port is enabled.
TEST(CarrierSpectrum, ShowsEachSidesCarrierAtItsLevelOnlyWhenEnabled) {
  const double hz[2] = {30000, 25100};
  const double dbfs[2] = {-20, -32};
  std::vector<uint8_t> capture(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  for (int32_t n = 0; n < kHalfFrames; ++n) {
    for (int side = 0; side < 2; ++side) {
      const double v = std::pow(10, dbfs[side] / 20) * 8388607 *
                       std::sin(2 * std::numbers::pi * hz[side] * n / 96000);
      const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v)));
      uint8_t* p = &capture[static_cast<size_t>(n) * kCaptureFrameBytes + side * 3];
      p[0] = static_cast<uint8_t>(s);
      p[1] = static_cast<uint8_t>(s >> 8);
      p[2] = static_cast<uint8_t>(s >> 16);
    }
  }
  std::vector<uint8_t> playback(static_cast<size_t>(kHalfFrames) * kPlaybackFrameBytes);
  DemodBank bank;
  CarrierSpectrum spectrum;
  BlockPorts ports;
  ports.spectrum = &spectrum;
  EXPECT_FALSE(ProcessHalf(bank, 0, capture.data(), playback.data(), ports).carrierSpectrum);

  spectrum.enabled = true;
  const BlockResult r = ProcessHalf(bank, 1, capture.data(), playback.data(), ports);
  ASSERT_TRUE(r.carrierSpectrum);
  const double bandHz = (kCarrierViewHighHz - kCarrierViewLowHz) / kCarrierViewBands;
  for (int side = 0; side < 2; ++side) {
    const int band = static_cast<int>((hz[side] - kCarrierViewLowHz) / bandHz);
    const auto& db = r.carrierSpectrum->bandDb[side];
    EXPECT_NEAR(db[band], dbfs[side], 0.1) << side;
    EXPECT_LT(db[band + 8], dbfs[side] - 60) << side;  // 2 kHz away
  }
  // The carrier level the block's power gives: the left one through the chain's band-pass.
  EXPECT_NEAR(CarrierDbfs(static_cast<double>(r.sidePowerSum[0]) / kHalfFrames), -20.0, 0.2);
}

}  // namespace
}  // namespace quadrion
