// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/transfer_checks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/sample24.h"
#include "demod/stream_format.h"
#include "dsp/real_fft.h"
#include "offline/dropout_watch.h"
#include "offline/wall_bass.h"

namespace quadrion::offline {
namespace {

// Measures a stretch of the input and judges it. CheckTransfer feeds the same raw blocks to the
// drop-out watch, the bass comparison and a windowed FFT per wall, then reduces the summed spectra
// to ratios in dB. The verdict methods only compare those stored figures with the thresholds in
// the header, so they mean something once CheckTransfer has filled them. CarrierAt30k underlies
// the other verdicts on the carrier.
constexpr int kFftSize = 4096;
constexpr double kBinHz = static_cast<double>(kSampleRate) / kFftSize;

// Mean power of the bins from loHz to hiHz.
double BandPower(const std::vector<double>& spectrum, double loHz, double hiHz) {
  // Rounded inwards, so that only bins whose frequency lies inside the band count. The band must
  // hold at least one bin, as their number divides the sum.
  const auto lo = static_cast<size_t>(std::ceil(loHz / kBinHz));
  const auto hi = std::min(spectrum.size() - 1, static_cast<size_t>(std::floor(hiHz / kBinHz)));
  double sum = 0;
  for (size_t k = lo; k <= hi; ++k) sum += spectrum[k];
  return sum / static_cast<double>(hi - lo + 1);
}

// For powers, not amplitudes: 1000 to 1 gives 30 dB. The small term keeps silence finite, and two
// zeros give 0 dB.
double Db(double a, double b) {
  return 10.0 * std::log10((a + 1e-30) / (b + 1e-30));
}

// A line's band over the bands beside it, one on either side.
double Prominence(const std::vector<double>& s, double hz, double halfWidth, double gap,
                  double side) {
  // For 30 kHz with 1500, 1500 and 6000 this sets 28.5-31.5 kHz against 21-27 and 33-39 kHz. Means
  // per bin are compared, so the unequal widths do not matter.
  const double line = BandPower(s, hz - halfWidth, hz + halfWidth);
  const double beside = 0.5 * (BandPower(s, hz - halfWidth - gap - side, hz - halfWidth - gap) +
                               BandPower(s, hz + halfWidth + gap, hz + halfWidth + gap + side));
  return Db(line, beside);
}

}  // namespace

// One wall is enough here, while the verdicts built on it want their own conditions met on both.
bool TransferChecks::CarrierAt30k() const {
  return carrierDb[0] > kCarrierSeenDb || carrierDb[1] > kCarrierSeenDb;
}

bool TransferChecks::HalfSpeed() const {
  return !CarrierAt30k() && halfCarrierDb[0] > kCarrierSeenDb && halfCarrierDb[1] > kCarrierSeenDb;
}

// A carrier must be seen first; without one the tilt would be that of noise.
bool TransferChecks::Tilted() const {
  return CarrierAt30k() && tiltDb[0] > kTiltDb && tiltDb[1] > kTiltDb &&
         carrierToBaseDb[0] < kCarrierOverBaseDb && carrierToBaseDb[1] < kCarrierOverBaseDb;
}

// Both limits are inclusive: exactly 6 drop-outs a minute still pass.
bool TransferChecks::WideAllowed() const {
  return CarrierAt30k() && wideCarrierToNoiseDb[0] >= kWideCarrierToNoiseDb &&
         wideCarrierToNoiseDb[1] >= kWideCarrierToNoiseDb &&
         dropoutsPerMinute <= kWideDropoutsPerMinute;
}

// The test of WallBass::Opposite on the stored figures; the default level of -200 dB answers no.
bool TransferChecks::InvertedWall() const {
  return bassDb > WallBass::kBassSeenDb && bassCorrelation < WallBass::kAntiCorrelated;
}

TransferChecks CheckTransfer(io::TransferSource& in, const Stretch& whole, double seconds,
                             const io::RunHooks& hooks) {
  Stretch stretch = whole;
  const auto wanted = static_cast<int64_t>(seconds * kSampleRate);
  // A negative length means up to the end. Of 60 s from 0 with 20 s wanted, the part read starts
  // at 20 s; a stretch that is short enough is kept whole.
  if (whole.frames < 0 || whole.frames > wanted) {
    const int64_t total = whole.frames >= 0 ? whole.frames : in.frames();
    stretch = total > wanted ? Stretch{whole.start + (total - wanted) / 2, wanted}
                             : Stretch{whole.start, total};
  }
  RealFft fft(kFftSize);
  std::vector<double> window(kFftSize);
  for (int i = 0; i < kFftSize; ++i) {
    // A Hann window, which keeps strong lines from leaking into the distant bands they are
    // compared with.
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / kFftSize);
  }
  std::array<std::vector<double>, 2> block, spectrum;
  for (int side = 0; side < 2; ++side) {
    block[side].reserve(kFftSize);
    spectrum[side].assign(kFftSize / 2 + 1, 0.0);
  }
  WallBass bass;

  std::vector<uint8_t> capture(static_cast<size_t>(kHalfFrames) * kCaptureFrameBytes);
  DropoutWatch dropouts;
  TransferChecks r;
  r.frames = ReadStretch(
      in, stretch, capture.data(), EarlyEnd::kStreamMayStop, "checks", hooks, [&](int32_t got) {
        dropouts.Add(capture.data(), got);
        bass.Add(capture.data(), got);
        for (int32_t i = 0; i < got; ++i) {
          for (int side = 0; side < 2; ++side) {
            // Samples alternate between the walls, 3 bytes each: frame 1 of side 1 starts at byte
            // 9. The shift and the division by 2 to the 23rd scale them to within -1 and 1.
            block[side].push_back(
                (ReadSample24(&capture[static_cast<size_t>(2 * i + side) * 3]) >> 8) / 8388608.0);
          }
          // Both walls fill in step, so one size speaks for both. Blocks run on across reads; a
          // remainder under 4096 frames is left out.
          if (static_cast<int>(block[0].size()) == kFftSize) {
            for (int side = 0; side < 2; ++side) {
              for (int n = 0; n < kFftSize; ++n) {
                fft.input()[n] = block[side][n] * window[n];
              }
              fft.Run();
              for (int b = 0; b <= kFftSize / 2; ++b) {
                // Summed without dividing by the number of blocks, which cancels in the ratios
                // below.
                spectrum[side][b] += std::norm(fft.output()[b]);
              }
              block[side].clear();
            }
          }
        }
      });
  for (int side = 0; side < 2; ++side) {
    r.carrierDb[side] = Prominence(spectrum[side], kCarrierHz, 1500, 1500, 6000);
    r.halfCarrierDb[side] = Prominence(spectrum[side], kCarrierHz / 2, 750, 750, 3000);
    // Mean power times the band's width in Hz stands for its total: 3000 and 4900 are the widths
    // of the two bands.
    r.carrierToBaseDb[side] = Db(BandPower(spectrum[side], 28500, 31500) * 3000,
                                 BandPower(spectrum[side], 100, 5000) * 4900);
    // The noise level is stretched over 14 kHz. A carrier band with 1000 times the noise's mean
    // power gives 1000 * 3000 / 14000, or 23.3 dB.
    r.wideCarrierToNoiseDb[side] = Db(BandPower(spectrum[side], 28500, 31500) * 3000,
                                      BandPower(spectrum[side], 40500, 45000) * 14000);
    r.tiltDb[side] =
        Db(BandPower(spectrum[side], 21000, 26000), BandPower(spectrum[side], 34000, 39000));
  }
  // Closes the watch before its spans are counted.
  dropouts.Finish();
  if (r.frames > 0) {
    // Three spans in 20 s make 9 a minute.
    r.dropoutsPerMinute = static_cast<double>(dropouts.spans().size()) * 60.0 * kSampleRate /
                          static_cast<double>(r.frames);
  }
  r.bassCorrelation = bass.correlation();
  r.bassDb = bass.db();
  return r;
}

}  // namespace quadrion::offline
