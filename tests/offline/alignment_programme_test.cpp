// SPDX-License-Identifier: GPL-2.0-or-later
// The alignment on programme through the whole chain: the CD-4 signal of given
// channel contents, through a pick-up's resonance, at another speed or with a
// weak carrier, gives each side's delay within a tenth of a sample of the
// truth, or none with the reason; never a wrong one.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "dsp/float_biquad.h"
#include "io/rate_converter.h"
#include "offline/alignment_pass.h"
#include "offline/synth.h"

namespace quadrion::offline {
namespace {

// A pick-up's second-order low-pass resonance.
struct Resonance {
  double hz = 0, q = 0;
  FloatBiquad Section() const { return FloatBiquad::LowPass(hz, q, kSampleRate); }
  double Phase(double f) const {
    const FloatBiquad k = Section();
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / kSampleRate);
    return std::arg((k.b0 + k.b1 * z + k.b2 * z * z) / (1.0 + k.a1 * z + k.a2 * z * z));
  }
  // How much later the resonance makes the difference signal (the carrier's
  // sidebands at 30 kHz +- f) than the sum signal at f, in samples.
  double Shift(double f) const {
    if (hz == 0) return 0;
    const double w = 2 * std::numbers::pi * f / kSampleRate;
    return (Phase(kCarrierHz - f) - Phase(kCarrierHz + f)) / (2 * w) + Phase(f) / w;
  }
};

// The pick-up signal of `spec` through `resonance`, played `speed` times fast.
std::vector<int32_t> PickUp(const SynthSpec& spec, const Resonance& resonance, double speed) {
  Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  if (resonance.hz > 0) {
    for (int side = 0; side < 2; ++side) {
      FloatBiquad section = resonance.Section();
      for (size_t n = side; n < words.size(); n += 2) {
        const double y = section.Process(words[n] / 256.0);
        words[n] = static_cast<int32_t>(std::nearbyint(y)) * 256;
      }
    }
  }
  if (speed == 1.0) return words;
  // Played fast, the groove's samples pass at speed x the rate.
  io::RateConverter converter(kSampleRate * speed, kSampleRate, 2);
  std::vector<int32_t> out;
  converter.Process(words.data(), static_cast<int32_t>(words.size() / 2), out);
  while (converter.Flush(out)) {
  }
  return out;
}

std::array<AlignmentEstimate, 2> Align(const std::vector<int32_t>& words) {
  AlignmentPass pass(BlockSettings{}, ChainOptions{}, true);
  for (size_t done = 0; done < words.size() / 2;) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kHalfFrames, words.size() / 2 - done));
    pass.RunWords(words.data() + 2 * done, n);
    done += n;
  }
  return pass.Estimates();
}

TEST(AlignmentOnProgramme, RightWithinATenthOrDeclinedWithItsReason) {
  using D = AlignmentDoubt;
  auto pink = [](std::vector<PinkComponent> p, double carrierDb = -20.0) {
    SynthSpec s;
    s.seconds = 12;
    s.carrierDb = carrierDb;
    s.pink = std::move(p);
    return s;
  };
  auto tones = [](std::vector<Component> c) {
    SynthSpec s;
    s.seconds = 12;
    s.components = std::move(c);
    return s;
  };
  // 2 s, as a user tries a tone.
  auto brief = [](SynthSpec s, double carrierDb) {
    s.seconds = 2;
    s.carrierDb = carrierDb;
    return s;
  };
  // Front louder below 2.5 kHz and rear above on the left; the other way round
  // on the right.
  const SynthSpec bands = pink({{kLf, -15, 20, 2500},
                                {kLr, -15, 2500, 20000},
                                {kRf, -15, 2500, 20000},
                                {kRr, -15, 20, 2500}});
  const SynthSpec music = pink({{kLf, -20}, {kLr, -30}, {kRf, -20}, {kRr, -30}});
  SynthSpec longer = music;
  longer.seconds = 24;  // the resonance's noise and spread of delays over the band need it
  // 45 s of four independent sources. At one level the sum and difference are
  // independent, and nothing in them tells the delay; with the rears 6 dB
  // down it is told, unless a source shared by front and rear (a room's sound)
  // as loud as the fronts scatters the phase.
  auto mix = [](double rearDb, double sharedDb) {
    SynthSpec s;
    s.seconds = 45;
    s.pink = {{kLf, -20}, {kLr, rearDb}, {kRf, -20}, {kRr, rearDb}};
    if (sharedDb > -100) s.panned = {{0, sharedDb, 0.5, 0.5, 0}, {1, sharedDb, 0.5, 0.5, 0}};
    return s;
  };
  struct Row {
    std::string what;
    SynthSpec spec;
    Resonance resonance;
    double speed;
    std::array<std::optional<D>, 2> doubt;  // empty: right or declined
  };
  const std::vector<Row> rows = {
      {"front and rear dominating in different bands", bands, {}, 1.0, {D::kNone, D::kNone}},
      {"behind a resonance at 33 kHz, Q 0.7", music, {33000, 0.7}, 1.0, {D::kNone, D::kNone}},
      {"behind a resonance at 35 kHz, Q 2", longer, {35000, 2}, 1.0, {D::kNone, D::kNone}},
      {"behind a resonance at 35 kHz, Q 1.2", longer, {35000, 1.2}, 1.0, {D::kNone, D::kNone}},
      {"four sources at one level", mix(-20, -200), {}, 1.0, {D::kAlike, D::kAlike}},
      {"four sources, the rears lower, a shared source",
       mix(-26, -26),
       {},
       1.0,
       {D::kNone, D::kNone}},
      {"four sources, the rears lower, a shared source as loud as the fronts",
       mix(-26, -20),
       {},
       1.0,
       {D::kScattered, D::kScattered}},
      {"2 % fast", music, {}, 1.02, {D::kNone, D::kNone}},
      {"2 % slow", music, {}, 0.98, {D::kNone, D::kNone}},
      // The baseband of a record ends at 15 kHz; beyond, it would reach a weak carrier's band.
      {"carrier at -40 dBFS",
       pink({{kLf, -20, 20, 15000},
             {kLr, -30, 20, 15000},
             {kRf, -20, 20, 15000},
             {kRr, -30, 20, 15000}},
            -40.0),
       {},
       1.0,
       {D::kNone, D::kNone}},
      {"one tone",
       tones({{kLf, 1000, 1000, -10}, {kRr, 3000, 3000, -10}}),
       {},
       1.0,
       {D::kAmbiguous, D::kAmbiguous}},
      // Below the band only the chain's harmonics and leakage reach it (before:
      // 136 and 43.9 samples).
      {"one tone at 100 Hz, -50 dBFS, a -30 dBFS carrier",
       brief(tones({{kLf, 100, 100, -50}}), -30),
       {},
       1.0,
       {D::kAmbiguous, std::nullopt}},
      {"one tone at 100 Hz, -30 dBFS, a -30 dBFS carrier",
       brief(tones({{kLf, 100, 100, -30}}), -30),
       {},
       1.0,
       {D::kAmbiguous, std::nullopt}},
      {"one tone at 300 Hz",
       brief(tones({{kLf, 300, 300, -10}}), -20),
       {},
       1.0,
       {D::kAmbiguous, std::nullopt}},
      {"a few tones",
       tones({{kLf, 1000, 1000, -15},
              {kLf, 1500, 1500, -15},
              {kLr, 3100, 3100, -15},
              {kRf, 2200, 2200, -15},
              {kRr, 4400, 4400, -15},
              {kRr, 1300, 1300, -15}}),
       {},
       1.0,
       {std::nullopt, std::nullopt}},
      {"front = rear on the left, right silent",
       tones({{kLf, 1000, 1000, -15},
              {kLr, 1000, 1000, -15},
              {kLf, 3000, 3000, -20},
              {kLr, 3000, 3000, -20}}),
       {},
       1.0,
       {D::kNoDifference, D::kNoDifference}},
  };
  for (const Row& r : rows) {
    const auto found = Align(PickUp(r.spec, r.resonance, r.speed));
    // The truth: where the chain's paths line up on a flat pick-up signal, moved
    // by the resonance by between its shifts at 1 and 5 kHz.
    const double a = kAlignedSumDelay + r.resonance.Shift(1000);
    const double b = kAlignedSumDelay + r.resonance.Shift(5000);
    for (int side = 0; side < 2; ++side) {
      const AlignmentEstimate& e = found[side];
      const std::string where = r.what + (side ? ", right" : ", left");
      if (r.doubt[side]) {
        EXPECT_EQ(e.doubt, *r.doubt[side]) << where;
      }
      if (e.delay) {
        EXPECT_GE(*e.delay, std::min(a, b) - 0.1) << where;
        EXPECT_LE(*e.delay, std::max(a, b) + 0.1) << where;
      }
    }
  }
}

}  // namespace
}  // namespace quadrion::offline
