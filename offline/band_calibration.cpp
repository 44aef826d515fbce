// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/band_calibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "demod/delay_fit.h"
#include "demod/demodulate_sample.h"
#include "demod/stream_format.h"
#include "offline/alignment_pass.h"
#include "offline/separation_meter.h"

namespace quadrion::offline {
namespace {

// Finds the stretches where one channel sounds alone and works out a side's separation and sum
// delay from them. Add() gathers frames into blocks; Block() takes a block's cross-spectrum,
// judges it front, rear or neither, and adds it to the side's open run; CloseRun() moves a run
// that lasted long enough into the side's totals. Finish() has to come before Side(), which reads
// the totals and so knows nothing of a run still open. The FFT and the scratch spectra serve both
// sides, so the two sides cannot be added to at once.
constexpr double kLowHz = 950, kHighHz = 5050;  // 1 to 5 kHz and a tone's window at each end
constexpr double kDetectStep = 0.5;
constexpr double kFullScale = 8388608.0;  // 24-bit output
// The centre of the band the separation meter measures programme in.
constexpr double kMeterBandHz = (SeparationMeter::kLowHz + SeparationMeter::kHighHz) / 2;
// Bins whose frequencies spread less than this (one tone) give no slope.
constexpr double kMinFitSpreadHz = 300;

// The difference path falls a little against the sum path over the bands'
// 1-5 kHz (about 0.35 % a kHz: 49.3 at 4.1 kHz on a cut balanced at 50), so
// that their mean balance nulls a channel's partner at the top of the band and
// leaves 1 kHz at 41 dB. The balance where programme's power lies is the one
// to write: the bins' own balances, fitted by a line in frequency (each
// weighted by its sum power), at the separation meter's band. Bands at one
// frequency only keep the mean.
double BalanceAtMeterBand(const BandCalibration::Spectra& total, const std::vector<double>& omega,
                          double delay, double mean) {
  double w = 0, wf = 0, wff = 0, wr = 0, wfr = 0;
  for (size_t b = 0; b < omega.size(); ++b) {
    const double p = total.sumPower[b];
    if (p <= 0) continue;
    const double f = omega[b] * kSampleRate / (2 * std::numbers::pi);
    // Turned back by the delay, the cross-spectrum's real part is balance times sum power, so r is
    // the balance this one bin asks for. Bins without sum power were skipped above, as they would
    // divide by zero.
    const double r = (total.cross[b] * std::polar(1.0, -omega[b] * delay)).real() / p;
    w += p;
    wf += p * f;
    wff += p * f * f;
    wr += p * r;
    wfr += p * f * r;
  }
  if (w <= 0) return mean;
  const double meanF = wf / w, spread = wff / w - meanF * meanF;
  // The spread is a variance, hence the squared limit: two equal tones 400 Hz apart deviate by 200
  // Hz and keep the mean, since a small error in either balance would tilt the line far.
  if (spread < kMinFitSpreadHz * kMinFitSpreadHz) return mean;
  // Covariance over variance. Equal tones at 1 and 4 kHz with balances 50 and 49 give meanF 2500,
  // spread 1500 squared and a slope of -1/3000 a Hz; at 2000 Hz the line then reads 49.5 +
  // 500/3000 = 49.67.
  const double slope = (wfr / w - meanF * wr / w) / spread;
  return wr / w + slope * (kMeterBandHz - meanF);
}

}  // namespace

const char* CalibrationDoubtText(CalibrationDoubt doubt) {
  switch (doubt) {
    case CalibrationDoubt::kNone:
      return "";
    case CalibrationDoubt::kNoCarrier:
      return "no carrier";
    case CalibrationDoubt::kNoBand:
      return "no band with one of its channels alone";
    case CalibrationDoubt::kTooShort:
      return "its bands are too short";
    case CalibrationDoubt::kAmbiguous:
      return "too few frequencies in its bands to decide";
    case CalibrationDoubt::kFarDelay:
      return "its channels alone line up only far from the usual sum delay, beyond the 15 samples "
             "either side of 50.5 that bands are looked for in";
  }
  return "";
}

void BandCalibration::Spectra::Clear() {
  std::fill(cross.begin(), cross.end(), std::complex<double>{});
  std::fill(sumPower.begin(), sumPower.end(), 0.0);
}

void BandCalibration::Spectra::Add(const Spectra& o, double sign) {
  for (size_t b = 0; b < cross.size(); ++b) {
    cross[b] += sign * o.cross[b];
    sumPower[b] += o.sumPower[b];
  }
}

BandCalibration::BandCalibration(double firstSecond)
    : firstSecond_(firstSecond), window_(kBlock), fft_(std::make_unique<RealFft>(kBlock)) {
  for (int n = 0; n < kBlock; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kBlock);
  }
  const double binHz = static_cast<double>(kSampleRate) / kBlock;
  firstBin_ = static_cast<int>(std::ceil(kLowHz / binHz));
  const int lastBin = static_cast<int>(std::floor(kHighHz / binHz));
  for (int b = firstBin_; b <= lastBin; ++b) omega_.push_back(2 * std::numbers::pi * b / kBlock);
  for (double d = kAlignedSumDelay - kDetectReach; d <= kAlignedSumDelay + kDetectReach;
       d += kDetectStep) {
    detectDelays_.push_back(d);
    for (const double w : omega_) detectTurn_.push_back(std::polar(1.0, -w * d));
  }
  for (double d = 0; d <= kMaxSumDelay; d += kDetectStep) {
    if (std::abs(d - kAlignedSumDelay) <= kDetectReach) continue;
    farDelays_.push_back(d);
    for (const double w : omega_) farTurn_.push_back(std::polar(1.0, -w * d));
  }
  sumBins_.resize(omega_.size());
  for (Spectra* s : {&block_, &sides_[0].runSpectra, &sides_[0].total, &sides_[1].runSpectra,
                     &sides_[1].total}) {
    s->cross.assign(omega_.size(), {});
    s->sumPower.assign(omega_.size(), 0.0);
  }
}

BandCalibration::~BandCalibration() = default;

void BandCalibration::Add(int side, const double* sum, const double* diff, int count) {
  SideState& s = sides_[side];
  for (int i = 0; i < count; ++i) {
    s.sum.push_back(sum[i]);
    s.diff.push_back(diff[i]);
    // Blocks do not overlap, and band times are counted in blocks, so frames the caller leaves out
    // would shift the times of later bands. Frames short of a whole block at the end are not
    // judged.
    if (static_cast<int>(s.sum.size()) == kBlock) Block(side);
  }
}

void BandCalibration::Block(int side) {
  SideState& s = sides_[side];
  const size_t bins = omega_.size();
  for (int n = 0; n < kBlock; ++n) fft_->input()[n] = window_[n] * s.sum[n];
  fft_->Run();
  std::copy_n(fft_->output() + firstBin_, bins, sumBins_.begin());
  for (int n = 0; n < kBlock; ++n) fft_->input()[n] = window_[n] * s.diff[n];
  fft_->Run();
  double sumPower = 0, diffPower = 0;
  for (size_t b = 0; b < bins; ++b) {
    const std::complex<double> d = fft_->output()[firstBin_ + b];
    // Where the difference is a copy of the sum d samples later, this product has the phase +wd,
    // which the turns e^{-jwd} bring back to zero. The order of the two factors therefore has to
    // match the sign used in the turns.
    block_.cross[b] = sumBins_[b] * std::conj(d);
    block_.sumPower[b] = std::norm(sumBins_[b]);
    sumPower += block_.sumPower[b];
    diffPower += std::norm(d);
  }
  s.sum.clear();
  s.diff.clear();

  // The band's RMS (a Hann window keeps 3/8 of the power), against full scale.
  const double diffRms = std::sqrt(2 * diffPower / (kBlock * kBlock * 0.375));
  int kind = 0;
  // The floor is 8388608 times 10^-4, about 839 units. Together the two tests also keep both
  // powers above zero, which BestCoherence() needs for its division.
  if (diffRms > kFullScale * std::pow(10.0, kFloorDbfs / 20) && sumPower > 0) {
    const double coherence = BestCoherence(detectDelays_, detectTurn_, sumPower, diffPower).first;
    if (coherence >= kBandCoherence) kind = 1;
    if (coherence <= -kBandCoherence) kind = -1;
    // The far delays are tried only when the near ones fail, and kind stays 0: such a block is
    // counted for the report but never joins a run.
    if (kind == 0) {
      const auto [far, delay] = BestCoherence(farDelays_, farTurn_, sumPower, diffPower);
      if (std::abs(far) >= kBandCoherence) {
        ++s.farBlocks;
        s.farDelay = delay;
      }
    }
  }
  // A step straight from front to rear closes the one run and opens the other at this same block.
  // s.blocks is raised last, so here it is still this block's own index.
  if (kind != s.run) {
    CloseRun(side);
    s.run = kind;
    s.runStart = s.blocks;
  }
  if (kind != 0) {
    s.runSpectra.Add(block_, 1.0);
    ++s.runBlocks;
  }
  ++s.blocks;
}

std::pair<double, double> BandCalibration::BestCoherence(
    const std::vector<double>& delays, const std::vector<std::complex<double>>& turns,
    double sumPower, double diffPower) const {
  const size_t bins = omega_.size();
  double best = 0, at = 0;
  for (size_t k = 0; k < delays.size(); ++k) {
    double g = 0;
    for (size_t b = 0; b < bins; ++b) g += (block_.cross[b] * turns[k * bins + b]).real();
    // Compared by size but kept with its sign, so that antiphase competes equally and the caller
    // can still tell rear from front.
    if (std::abs(g) > std::abs(best)) {
      best = g;
      at = delays[k];
    }
  }
  return {best / std::sqrt(sumPower * diffPower), at};
}

void BandCalibration::CloseRun(int side) {
  SideState& s = sides_[side];
  if (s.run != 0) {
    const double seconds = static_cast<double>(s.runBlocks) * kBlock / kSampleRate;
    // With blocks of 85 ms, 12 in a row (1.02 s) are the fewest that pass; 11 (0.94 s) only set
    // shortRun.
    if (seconds >= kMinBandSeconds) {
      const double start = firstSecond_ + static_cast<double>(s.runStart) * kBlock / kSampleRate;
      bands_.push_back({side, s.run > 0, start, start + seconds});
      // The run's +1 or -1 is the sign itself: a rear run's cross-spectrum is negated so that it
      // adds to the front runs' instead of cancelling them, while the sum power adds up either
      // way.
      s.total.Add(s.runSpectra, s.run);
      s.seconds += seconds;
    } else {
      s.shortRun = true;
    }
  }
  s.runSpectra.Clear();
  s.runBlocks = 0;
  s.run = 0;
}

void BandCalibration::Finish() {
  for (int side = 0; side < 2; ++side) CloseRun(side);
  std::stable_sort(bands_.begin(), bands_.end(),
                   [](const TestBand& a, const TestBand& b) { return a.start < b.start; });
}

SideCalibration BandCalibration::Side(int side, double maxDelay) const {
  const SideState& s = sides_[side];
  SideCalibration c;
  c.seconds = s.seconds;
  double sumPower = 0;
  for (const double p : s.total.sumPower) sumPower += p;
  if (s.seconds == 0 || sumPower <= 0) {
    c.doubt = s.shortRun ? CalibrationDoubt::kTooShort : CalibrationDoubt::kNoBand;
    // farBlocks counts the side's blocks wherever they lay, so they need not be consecutive, and
    // this reason replaces the one chosen above.
    if (static_cast<double>(s.farBlocks) * kBlock / kSampleRate >= kMinBandSeconds) {
      c.doubt = CalibrationDoubt::kFarDelay;
      c.farDelay = s.farDelay;
    }
    return c;
  }
  // G on a grid fine enough for the highest frequency's lobes, then refined.
  DelayFit fit;
  for (size_t b = 0; b < omega_.size(); ++b) fit.Add(s.total.cross[b], 1.0, -omega_[b]);
  const DelayFit::Grid grid = fit.Scan(maxDelay);
  double top = grid.bestScore, delay = grid.best;
  for (double d = grid.best - DelayFit::kGridStep; d <= grid.best + DelayFit::kGridStep;
       d += 0.001) {
    if (d < 0 || d > maxDelay) continue;
    const double v = fit.Score(d);
    if (v > top) {
      top = v;
      delay = d;
    }
  }
  if (top <= 0) {
    c.doubt = CalibrationDoubt::kNoBand;
    return c;
  }
  c.balance = BalanceAtMeterBand(s.total, omega_, delay, top / sumPower);
  c.separation = static_cast<int32_t>(
      std::clamp<double>(std::nearbyint(c.balance), kSeparationRange.min, kSeparationRange.max));
  // A rival at 0.8 of the best gives 0.2, below kMinConfidence: the delay is withheld as
  // ambiguous, but the separation set above stays.
  c.confidence = grid.rival ? std::clamp(1 - *grid.rival / top, 0.0, 1.0) : 1.0;
  if (c.confidence >= kMinConfidence) {
    c.delay = std::nearbyint(delay * 100) / 100;
  } else {
    c.doubt = CalibrationDoubt::kAmbiguous;
  }
  return c;
}

}  // namespace quadrion::offline
