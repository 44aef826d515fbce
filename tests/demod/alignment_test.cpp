// SPDX-License-Identifier: GPL-2.0-or-later
#include "demod/alignment.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/float_biquad.h"
#include "dsp/fractional_delay.h"

namespace quadrion {
namespace {

// A channel's content: Gaussian noise band-limited to loHz..hiHz (fourth-order
// Butterworth edges) or, with `tones`, that many sines of random phase at random
// frequencies in the band (one: at loHz); each of RMS `rms`.
struct Content {
  double loHz = 0, hiHz = 0;
  double rms = 0;
  int tones = 0;
};

class Source {
 public:
  Source(const Content& c, std::mt19937& rng) : c_(c), rng_(rng) {
    std::uniform_real_distribution<double> hz(c.loHz, c.hiHz), turn(0, 2 * std::numbers::pi);
    for (int k = 0; k < c.tones; ++k) {
      const double f = c.tones == 1 ? c.loHz : hz(rng);
      state_.push_back(std::polar(std::sqrt(2.0 / c.tones) * c.rms, turn(rng)));
      step_.push_back(std::polar(1.0, 2 * std::numbers::pi * f / 96000));
    }
    if (c.tones == 0 && c.rms > 0) {
      for (const double q : {0.5412, 1.3066}) {
        sections_.push_back(FloatBiquad::HighPass(c.loHz, q, 96000));
        sections_.push_back(FloatBiquad::LowPass(c.hiHz, q, 96000));
      }
      // Scale the white noise for the band's share of the spectrum.
      scale_ = c.rms / std::sqrt(2 * (c.hiHz - c.loHz) / 96000);
    }
  }
  double Next() {
    double v = 0;
    for (size_t k = 0; k < state_.size(); ++k) {
      v += state_[k].real();
      state_[k] *= step_[k];
    }
    if (!sections_.empty()) {
      double x = scale_ * normal_(rng_);
      for (FloatBiquad& s : sections_) x = s.Process(x);
      v += x;
    }
    return v;
  }

 private:
  Content c_;
  std::mt19937& rng_;
  std::normal_distribution<double> normal_;
  std::vector<std::complex<double>> state_, step_;
  std::vector<FloatBiquad> sections_;
  double scale_ = 0;
};

// The difference term's delay: `lag` whole samples after the fractional filter's
// own 15 + fraction.
struct Lag {
  int lag = 35;
  double fraction = 0.47;
  // The default lag gives 35 + 15 + 0.47 = 50.47 samples.
  double Truth() const { return lag + kFractionalTaps / 2 - 1 + fraction; }
};

// The sum term F + R, and as the difference term F - R (R alone as `same`
// asks, for front = rear) delayed by the truth.
AlignmentEstimate Measure(const Content& front, const Content& rear, int frames, bool same,
                          const Lag& lag) {
  std::mt19937 rng(7);
  // Both sources draw from one generator with a fixed seed, so a row repeats exactly while front
  // and rear noise still differ.
  Source f(front, rng), r(rear, rng);
  FractionalDelay fractional(kFractionalTaps, lag.fraction);
  PathAlignment a;
  // One entry more than the lag, so that index `lag` exists even for a lag of 0, where it is the
  // newest value.
  std::vector<double> history(lag.lag + 1, 0.0);
  std::vector<double> sum(1000), diff(1000);
  for (int done = 0; done < frames; done += 1000) {
    for (int n = 0; n < 1000; ++n) {
      // With `same` the rear repeats the front sample, so the difference is exactly zero and the
      // sum is twice the front.
      const double fv = f.Next(), rv = same ? fv : r.Next();
      history.insert(history.begin(), fractional.process(static_cast<int32_t>(fv - rv)));
      history.pop_back();
      sum[n] = fv + rv;
      diff[n] = history[lag.lag];
    }
    a.Add(sum.data(), diff.data(), 1000);
  }
  return a.Estimate(200.0);
}

TEST(PathAlignment, AnswersWithinATenthOfTheTruthOrSaysWhyNot) {
  const Content none{};
  const Content wide{300, 8000, 1e5}, wideQuiet{300, 8000, 3e4};
  const Content low{300, 2500, 1e5}, high{2500, 8000, 1e5};
  auto tone = [](double hz) { return Content{hz, hz, 1e5, 1}; };
  const Content fewLow{900, 2000, 1e5, 4}, fewHigh{2000, 5000, 1e5, 4};
  constexpr int kLong = 400000, kShort = 20000;
  using D = AlignmentDoubt;
  struct Row {
    std::string what;
    Content front, rear;
    bool same;
    int frames;
    std::optional<D> doubt;  // empty: any answer must be right, or be declined
    Lag lag{};
  };
  const std::vector<Row> rows = {
      {"front louder", wide, wideQuiet, false, kLong, D::kNone},
      {"rear louder", wideQuiet, wide, false, kLong, D::kNone},
      {"front below 2.5 kHz, rear above", low, high, false, kLong, D::kNone},
      {"front only", wide, none, false, kLong, D::kNone},
      {"front louder, the shortest delay", wide, wideQuiet, false, kLong, D::kNone, {0, 0.2}},
      {"rear louder, a long delay", wideQuiet, wide, false, kLong, D::kNone, {150, 0.9}},
      {"one tone", tone(1000), none, false, kLong, D::kAmbiguous},
      {"one tone on each", tone(1000), tone(3000), false, kLong, std::nullopt},
      {"a few tones, front low and rear high", fewLow, fewHigh, false, kLong, std::nullopt},
      {"front and rear the same", wide, wide, true, kLong, D::kNoDifference},
      {"front and rear alike", wide, wide, false, kLong, D::kAlike},
      {"silent", none, none, false, kLong, D::kNoDifference},
      {"too short", wide, none, false, kShort, D::kTooShort},
      // Long enough to count, but front and rear so close in level that the
      // bins' phases scatter: said so, not "too short" (before).
      {"front and rear close in level, 2 s", wide, Content{300, 8000, 0.7e5}, false, 200000,
       D::kScattered},
  };
  for (const Row& r : rows) {
    const AlignmentEstimate e = Measure(r.front, r.rear, r.frames, r.same, r.lag);
    if (r.doubt) {
      EXPECT_EQ(e.doubt, *r.doubt) << r.what;
    }
    if (e.delay) {
      EXPECT_NEAR(*e.delay, r.lag.Truth(), 0.1) << r.what;
      EXPECT_GE(e.confidence, PathAlignment::kMinConfidence) << r.what;
    } else {
      EXPECT_NE(e.doubt, D::kNone) << r.what;
      EXPECT_STRNE(AlignmentDoubtText(e.doubt), "") << r.what;
    }
  }
}

}  // namespace
}  // namespace quadrion
