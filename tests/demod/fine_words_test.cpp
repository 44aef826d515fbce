// SPDX-License-Identifier: GPL-2.0-or-later
// The sum and difference paths with fraction bits: what the chain's own 16-bit
// steps drop (a tone below one step of 16 bits) comes through in proportion,
// and a value past the 16 bits is held where the chain's own wraps. That the
// chunk kernels give the reference's bits at every level is the equivalence
// tests' (half_equivalence.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "demod/fine_sections.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

// The amplitude of `hz` in x (one value a frame), by the one DFT bin.
double Amplitude(const std::vector<double>& x, double hz) {
  double re = 0, im = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double a = 2 * std::numbers::pi * hz * static_cast<double>(n) / kSampleRate;
    re += x[n] * std::cos(a);
    im += x[n] * std::sin(a);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

// The left front output's 1 kHz amplitude for a 1 kHz tone of `peak` units of
// the 24-bit input on the left side, the carrier gate off: the sum path alone.
double SumPathTone(const ChainOptions& chain, double peak) {
  DemodBank bank(chain);
  bank.carrierGate = false;
  BlockSettings s;
  s.sepL = s.sepR = 50;
  constexpr int kSettle = kSampleRate / 10, kFrames = kSettle + kSampleRate / 2;
  std::vector<double> front;
  for (int n = 0; n < kFrames; ++n) {
    const double x = peak * std::sin(2 * std::numbers::pi * 1000.0 * n / kSampleRate);
    const int32_t w = static_cast<int32_t>(std::lround(x)) * 256;
    const SampleResult r = DemodulateSample(bank, 0, n % kHalfFrames, w, s);
    if (n >= kSettle) front.push_back(r.front);
  }
  return Amplitude(front, 1000.0);
}

TEST(FineWords, SumPathTakesTheBitsBelowSixteen) {
  ChainOptions own;  // as a first run's chain was: aligned, saturating
  own.sumDelay = {50.5, 50.5};
  own.saturate = true;
  ChainOptions fine = own;
  fine.fineWords = true;
  // 90 units of the 24-bit input are a third of a 16-bit step: the chain's
  // own step makes a square wave of them, or nothing.
  struct Row {
    std::string what;
    ChainOptions chain;
    bool inProportion;
  };
  for (const Row& r : {Row{"fine words", fine, true}, Row{"the chain's own steps", own, false}}) {
    const double low = SumPathTone(r.chain, 90), high = SumPathTone(r.chain, 90 * 64);
    const double errorDb = 20 * std::log10(low * 64 / high);
    if (r.inProportion) {
      EXPECT_LT(std::abs(errorDb), 0.1) << r.what;
    } else {
      EXPECT_GT(std::abs(errorDb), 1.0) << r.what;
    }
  }
}

// A path's steps on a sine of its low-pass's output scale (65536 a unit), its
// amplitude in units of the path's word (65536 a unit).
double PathTone(int keep, double units) {
  DemodBank bank(ChainOptions{});
  aiir::State eq{};
  biir::State hp{};
  std::vector<double> out;
  for (int n = 0; n < kSampleRate / 2; ++n) {
    const double v = units * 65536 * std::sin(2 * std::numbers::pi * 1000.0 * n / kSampleRate);
    const auto lowPass = static_cast<int32_t>(std::lround(v));
    const int64_t x = keep == kFineDiffKeep ? FineDiffInput(lowPass) : FineSumInput(lowPass, 0);
    const int32_t word = FinePathStep(eq, bank.qEq.data(), hp, bank.qHpf.data(), keep, x);
    if (n >= kSampleRate / 10) out.push_back(word / 65536.0);
  }
  return Amplitude(out, 1000.0);
}

TEST(FineWords, BothPathsKeepAFractionOfTheirUnit) {
  for (const int keep : {kFineDiffKeep, kFineSumKeep}) {
    // A quarter of a unit entering the equaliser, against 64 times as much.
    const double low = PathTone(keep, 0.25), high = PathTone(keep, 16);
    EXPECT_GT(low, 0) << keep;
    EXPECT_LT(std::abs(20 * std::log10(low * 64 / high)), 0.2) << keep;
  }
}

TEST(FineWords, HeldWhereTheChainsOwnWraps) {
  DemodBank bank(ChainOptions{});
  // A full-scale step from rest: the equaliser's gain takes it past 16 bits
  // within 30 frames on the sum path, 110 on the difference path, where the
  // chain's own keeps the low 16 and the sign of its words follows their bit
  // 15. Held, the words follow the step's sign until the high-pass rings back.
  for (const int keep : {kFineDiffKeep, kFineSumKeep}) {
    aiir::State eq{};
    biir::State hp{};
    const int64_t x =
        keep == kFineDiffKeep ? FineDiffInput(INT32_MAX) : FineSumInput(INT32_MAX, 255);
    for (int n = 0; n < 200; ++n) {
      const int32_t word = FinePathStep(eq, bank.qEq.data(), hp, bank.qHpf.data(), keep, x);
      ASSERT_GT(word, 0) << keep << ", frame " << n;
    }
  }
}

// An unmodulated carrier, as a 24-bit transfer gives it: the equalisers'
// recursions must not wander within the range a floored recursion holds still
// (with 8 fraction bits the sum path's did, a noise near 50 Hz at -95 dBFS on
// every output). The carrier's own residue lies at 6 kHz and its multiples,
// where a 1 ms moving mean has its zeros.
TEST(FineWords, IdleCarrierLeavesNoLowNoise) {
  ChainOptions fine;
  fine.sumDelay = {50.5, 50.5};
  fine.fineWords = true;
  DemodBank bank(fine);
  BlockSettings s;
  s.sepL = s.sepR = 50;
  constexpr int kMean = kSampleRate / 1000, kSettle = kSampleRate / 2;
  std::vector<double> front;
  for (int n = 0; n < 2 * kSampleRate; ++n) {
    // 30 kHz at -20 dBFS, rounded to 24 bits: 5 turns every 16 samples.
    const double x = 0.1 * std::cos(2 * std::numbers::pi * (n % 16) * 5 / 16.0);
    const int32_t w = static_cast<int32_t>(std::lround(x * 8388607.0)) * 256;
    const double f = DemodulateSample(bank, 0, n % kHalfFrames, w, s).front;
    DemodulateSample(bank, 1, n % kHalfFrames, w, s);
    if (n >= kSettle) front.push_back(f);
  }
  double mean = 0, squares = 0;
  int count = 0;
  for (size_t n = kMean; n < front.size(); ++n) {
    double m = 0;
    for (int k = 0; k < kMean; ++k) m += front[n - k];
    m /= kMean;
    mean += m;
    squares += m * m;
    ++count;
  }
  mean /= count;
  const double db =
      10 * std::log10(squares / count - mean * mean + 1e-30) - 20 * std::log10(2147483648.0);
  EXPECT_LT(db, -115.0);
}

// The difference path alone (separation 0) on an unmodulated 30 kHz carrier, as
// a 24-bit transfer gives it: the chain's own carrier path takes the input's top
// 16 bits and truncates its mixing products, which leaves lines at 6 and 12 kHz
// (near -78 dBFS peak on a -40 dBFS carrier); with fine words both keep their
// bits below 16 and the lines fall below -105 dBFS.
TEST(FineWords, CarrierPathLeavesNoLinesOnTheDifference) {
  for (const double carrierDb : {-40.0, -20.0}) {
    ChainOptions fine;
    fine.sumDelay = {50.5, 50.5};
    fine.fineWords = true;
    DemodBank bank(fine);
    BlockSettings s;
    s.sepL = s.sepR = 0;
    s.threshold = 5;
    const double amplitude = std::pow(10.0, carrierDb / 20);
    constexpr int kSettle = kSampleRate / 2, kFrames = kSettle + kSampleRate / 2;
    std::vector<double> front;
    for (int n = 0; n < kFrames; ++n) {
      const double x = amplitude * std::cos(2 * std::numbers::pi * (n % 16) * 5 / 16.0);
      const int32_t w = static_cast<int32_t>(std::lround(x * 8388607.0)) * 256;
      const double f = DemodulateSample(bank, 0, n % kHalfFrames, w, s).front;
      DemodulateSample(bank, 1, n % kHalfFrames, w, s);
      if (n >= kSettle) front.push_back(f);
    }
    for (const double hz : {6000.0, 12000.0}) {
      const double db = 20 * std::log10(Amplitude(front, hz) / 2147483648.0 + 1e-30);
      EXPECT_LT(db, -105.0) << carrierDb << " dBFS carrier, " << hz << " Hz";
    }
  }
}

}  // namespace
}  // namespace quadrion
