// SPDX-License-Identifier: GPL-2.0-or-later
// An unmodulated carrier: the difference path's equaliser must not fall into a
// limit cycle, a low tone on every output, in the chains beyond the default
// one; the default chain keeps its bytes, tone and all.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

// The RMS of the left front output, less its mean, after the filters settle,
// in dB relative to full scale.
double IdleFrontDb(const ChainOptions& chain) {
  DemodBank bank(chain);
  BlockSettings s;
  s.sepL = s.sepR = 12;
  constexpr int kFrames = 3 * kSampleRate, kSettle = kSampleRate;
  double sum = 0, squares = 0;
  for (int n = 0; n < kFrames; ++n) {
    // 30 kHz at -20 dBFS, as 24-bit words: exactly 5 turns every 16 samples.
    const double x = 0.1 * std::cos(2 * std::numbers::pi * (n % 16) * 5 / 16.0);
    const auto w = static_cast<int32_t>(std::nearbyint(x * 8388607.0)) * 256;
    const double front = DemodulateSample(bank, 0, n % kHalfFrames, w, s).front;
    DemodulateSample(bank, 1, n % kHalfFrames, w, s);
    if (n < kSettle) continue;
    sum += front;
    squares += front * front;
  }
  const double count = kFrames - kSettle, mean = sum / count;
  return 10 * std::log10(squares / count - mean * mean + 1e-30) - 20 * std::log10(2147483648.0);
}

TEST(IdleCarrier, NoLimitCycleBeyondTheDefaultChain) {
  struct Row {
    std::string what;
    ChainOptions chain;
    bool tone;
  };
  for (const Row& r : {Row{"default (18.75 Hz, kept)", ChainOptions{}, true},
                       Row{"sum delay 50.5", ChainOptions{{50.5, 50.5}}, false},
                       Row{"sum delay 51", ChainOptions{{51, 51}}, false},
                       Row{"wide (77.5 Hz before)", ChainOptions{{44, 44}, true}, false}}) {
    const double db = IdleFrontDb(r.chain);
    if (r.tone) {
      EXPECT_GT(db, -72.0) << r.what;
    } else {
      EXPECT_LT(db, -80.0) << r.what;
    }
  }
}

}  // namespace
}  // namespace quadrion
