// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Calibration from a test record's bands: stretches where one channel sounds
// alone (a tone or a few on the left front, then the left rear, ...).
//
// The input is each side's sum and difference terms from a chain whose sum
// path has no delay line and whose separation is 1, so that with a sum delay d
// and a separation s the chain's outputs are s S(t - d) + D(t) (front) and
// s S(t - d) - D(t) (rear). A band is found, not told: in a block where one
// channel is alone, the two terms are copies of each other near the aligned
// delay, in phase for a front channel and in antiphase for a rear one (their
// coherence, the best over delays near the aligned one, is at least
// kBandCoherence); elsewhere (silence, both channels, programme) they are not.
//
// Per side, the bands' cross-spectra (a rear band's with its sign turned) are
// summed between 1 and 5 kHz, where both paths pass alike. The partner's output
// over the bands is then, summed over the bins,
//   s^2 Ps - 2 s G(d) + Pd,   G(d) = Re sum C(w) e^{-jwd},
// so the delay that nulls it best over every frequency maximises G (a direct
// crosstalk minimisation: the sign a band gives each bin is known here, so no
// squaring is needed and a few tones fix the delay), and the separation that
// nulls it is G(d) / Ps (taken where programme's power lies, below), rounded
// to the chain's whole step. The delay is
// declined when another local maximum of G comes within kMinConfidence of the
// best (one tone fits every half period... and a full period, here).
#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dsp/real_fft.h"

namespace quadrion::offline {

// Why a side gave no separation or no delay.
enum class CalibrationDoubt {
  kNone,
  kNoCarrier,  // the side's carrier is missing
  kNoBand,     // no stretch with one channel of the side alone
  kTooShort,   // its bands are shorter than kMinBandSeconds
  kAmbiguous,  // the delay only: too few frequencies to tell it
  kFarDelay,   // its channels alone line up only far from the aligned delay
};

const char* CalibrationDoubtText(CalibrationDoubt doubt);

struct TestBand {
  int side = 0;  // 0 left, 1 right
  bool front = true;
  double start = 0, end = 0;  // seconds into the input
};

struct SideCalibration {
  std::optional<int32_t> separation;
  double balance = 0;           // the separation before rounding to the chain's step
  std::optional<double> delay;  // the sum delay, hundredths of a sample
  CalibrationDoubt doubt = CalibrationDoubt::kNone;  // why either is missing
  double confidence = 0;                             // 1 - the second local maximum of G / the best
  double seconds = 0;                                // of bands used
  std::optional<double> farDelay;                    // with kFarDelay: where they line up
};

class BandCalibration {
 public:
  static constexpr int kBlock = 8192;  // frames per analysed block (85 ms)
  static constexpr double kBandCoherence = 0.95;
  static constexpr double kMinBandSeconds = 1.0;
  static constexpr double kMinConfidence = 0.3;
  // A block whose difference term is weaker than this in the band (dB below
  // the output's full scale) holds no band.
  static constexpr double kFloorDbfs = -80.0;
  // A band is looked for within this many samples of the aligned delay (so
  // that a single tone's band is not taken for its partner's half a period
  // away); beyond, up to the longest sum delay, one is only reported.
  static constexpr double kDetectReach = 15.0;

  // `firstSecond`: the input time of the first frame given.
  explicit BandCalibration(double firstSecond = 0);
  ~BandCalibration();

  // Consecutive frames of one side's terms (both sides in step).
  void Add(int side, const double* sum, const double* diff, int count);
  // Closes the bands still open; then bands() and Side() tell the result.
  void Finish();

  const std::vector<TestBand>& bands() const { return bands_; }
  SideCalibration Side(int side, double maxDelay = 200.0) const;

 public:
  struct Spectra {  // per bin of the band
    std::vector<std::complex<double>> cross;
    std::vector<double> sumPower;
    void Clear();
    void Add(const Spectra& o, double sign);
  };

 private:
  struct SideState {
    std::vector<double> sum, diff;  // the block being filled
    int64_t blocks = 0;
    int run = 0;  // +1 front, -1 rear, 0 none
    int64_t runStart = 0, runBlocks = 0;
    Spectra runSpectra, total;
    double seconds = 0;
    bool shortRun = false;  // a band too short was seen
    int64_t farBlocks = 0;  // blocks that line up only beyond kDetectReach
    double farDelay = 0;    // the last one's delay
  };
  // The best coherence over `delays` (their turns in `turns`), and its delay.
  std::pair<double, double> BestCoherence(const std::vector<double>& delays,
                                          const std::vector<std::complex<double>>& turns,
                                          double sumPower, double diffPower) const;
  void Block(int side);
  void CloseRun(int side);

  double firstSecond_;
  std::vector<double> window_;
  std::unique_ptr<RealFft> fft_;
  int firstBin_ = 0;
  std::vector<double> omega_;                     // of the band's bins, radians a sample
  std::vector<double> detectDelays_;              // candidate delays for band detection
  std::vector<std::complex<double>> detectTurn_;  // e^{-jwd}, delay-major
  std::vector<double> farDelays_;                 // the rest of 0 to kMaxSumDelay
  std::vector<std::complex<double>> farTurn_;
  std::vector<std::complex<double>> sumBins_;  // scratch
  std::array<SideState, 2> sides_;
  std::vector<TestBand> bands_;
  Spectra block_;
};

}  // namespace quadrion::offline
