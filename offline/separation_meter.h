// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One side's separation measured from its sum and difference terms like for
// like, for the offline measurements (demod's, analyze's).
//
// The window's Auto compares the terms' levels over the whole band. That is
// right for a tone on one channel, but on programme the difference path passes
// less of the top of the band than the sum path (the I and Q low-passes, the
// carrier band-pass) and more of the bottom, so the ratio moves with the
// programme's spectrum. Here both terms pass the same band-pass, inside the
// band where the two paths' responses agree, and are compared by power: with
// front and rear uncorrelated, |F + R|^2 and |F - R|^2 average alike, so the
// ratio is the balance whatever the front-to-rear mix, and a channel alone
// gives the same ratio as its levels. The band lies low: noise in the carrier
// band reaches the difference term alone, and after the equaliser it rises with
// frequency (broadband noise that reaches the carrier band puts a 0.5 to 2 kHz
// band 14 % high, 300 to 800 Hz within 1 %); below 300 Hz the paths part.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "offline/band_lanes.h"
#include "offline/synth.h"

namespace quadrion::offline {

class SeparationMeter {
 public:
  // The band compared, in Hz.
  static constexpr double kLowHz = 300.0;
  static constexpr double kHighHz = 800.0;
  // A sum term below this RMS in the band (24-bit units, -80 dBFS) is no
  // signal: the ratio would be the chain's own noise over noise (a carrier
  // alone leaves the idle tone's harmonics in the band).
  static constexpr double kMinSumRms = 839.0;

  // The sum and difference terms of consecutive frames, in 24-bit units; with
  // `usable`, only the frames it flags count (see offline/carrier_faults.h):
  // every frame still passes the band-pass, which keeps its state.
  void Add(const double* sum, const double* diff, int count, const uint8_t* usable = nullptr);

  // The balancing ratio, or none without sum signal in the band.
  std::optional<double> Ratio() const;
  // Whether the ratio comes from the windows' edge (a source panned between
  // front and rear), not from the band's power.
  bool FromPannedEdge() const;
  // Whether the side cannot tell its balance: its front and rear hold one
  // fixed ratio of one signal everywhere in time and frequency. A source held
  // at one pan position does, and gives balance x (f - r) / (f + r), not the
  // balance; a channel alone with a silent partner gives the same signal, so
  // the two cannot be told apart and the side declines. Steady tones are the
  // exception: a test tone is a channel alone (the window's Auto is made for it).
  bool PannedOnly() const;
  // Ratio() as a scroll-bar position: rounded, 0 to 100.
  std::optional<int32_t> Position() const;
  // Frames given but left out.
  int64_t leftOut() const { return leftOut_; }

 private:
  // The band-pass of the sum (lane 0) and of the difference term (lane 1).
  BandLanes bands_{BandLimit(kLowHz, kHighHz), BandLimit(kLowHz, kHighHz)};
  double sumPower_ = 0, diffPower_ = 0;
  int64_t frames_ = 0;
  int64_t leftOut_ = 0;
  // A source panned between front and rear gives, over a quarter of a second,
  // a difference term coherent with the sum term (delayed by the paths'
  // mismatch, some 40 to 70 samples in this band: the best of a few lags) at a
  // ratio inside the balance, reaching it where the pan reaches front or rear;
  // independent sources give a low coherence, and their power ratio balances.
  // Each window also holds its best lag's cross term over the sum's power
  // (the ratio of the difference's part coherent with the sum, with its sign),
  // a higher band's like it (kHigh*: a held pan keeps its ratio there, a
  // channel that plays alone only in the compared band does not), and how
  // much the sum's power varies between its blocks of kBlock frames (a steady
  // tone: hardly).
  struct Window {
    double sumPower, ratio, coherence;
    double cross;
    double highSumPower, highCross;
    double envelopeSpread;
  };
  static constexpr int kWindow = 24000;
  static constexpr int kLagFrom = 40, kLagStep = 4, kLags = 8, kPast = 128;
  static constexpr double kCoherent = 0.8;
  // The coherent windows hold this share of the sum power, their ratios spread
  // this much (a channel alone: 2 %), and the edge is the mean of the top share.
  static constexpr double kCoherentShare = 0.5, kMovingSpread = 0.1, kEdgeShare = 0.1;
  std::optional<double> PannedEdge() const;
  // The coherent windows, when they hold kCoherentShare of the sum power.
  std::vector<Window> CoherentWindows(double& coherentPower) const;
  static constexpr double kHighLowHz = 1500.0, kHighHighHz = 4000.0;
  // The higher band's lags: the same span in finer steps, its periods being
  // short (a step of 2 is 30 degrees at 4 kHz: the best lag within 4 %).
  static constexpr int kHighLagStep = 2;
  static constexpr int kHighLags = (kLags - 1) * kLagStep / kHighLagStep + 1;
  static constexpr int kBlock = 1200;
  // Noise's block powers vary by some 40 % over this band, a steady tone's by
  // less than 1 %; a held ratio in the higher band lies within this share.
  static constexpr double kSteadySpread = 0.15, kSameRatio = 0.25;
  // The share of the coherent sum power whose windows agree in sign.
  static constexpr double kOneSign = 0.9;
  // Band-passed sum terms, a ring written twice over so that every lag reads
  // past_[at_ + kPast - lag] without wrapping.
  std::array<double, 2 * kPast> past_{};
  int at_ = 0;
  int inWindow_ = 0;
  double wss_ = 0, wdd_ = 0;
  std::array<double, kLags> wsd_{};
  BandLanes highBands_{BandLimit(kHighLowHz, kHighHighHz), BandLimit(kHighLowHz, kHighHighHz)};
  std::array<double, 2 * kPast> highPast_{};
  double hss_ = 0;
  std::array<double, kHighLags> hsd_{};
  double block_ = 0, blockSum_ = 0, blockSquares_ = 0;
  int inBlock_ = 0, blocks_ = 0;
  void ClearWindow();
  std::vector<Window> windows_;
};

}  // namespace quadrion::offline
