// SPDX-License-Identifier: GPL-2.0-or-later
// The difference path's model chosen from the transfer: tones on one channel
// at two levels and three frequencies choose the model they were cut for and
// the expander's reference they were cut with; what cannot tell keeps the
// fallback and says why.
#include "offline/model_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "offline/synth.h"

namespace quadrion::offline {
namespace {

constexpr double kBandSeconds = 0.6;

std::vector<int32_t> Cut(const SynthSpec& spec) {
  Synthesiser s(spec);
  std::vector<int32_t> words(static_cast<size_t>(s.frames()) * 2);
  int64_t at = 0;
  while (const int32_t got = s.Generate(words.data() + 2 * at, 24000)) at += got;
  return words;
}

// Tones on the left front alone, one after the other, at each level (dB re
// the cut's reference) and frequency; with `gapSeconds`, each followed by that
// long a gap, and under them all independent noise on the front and the rear
// in a band between the tones': it plays no channel alone, and keeps the
// expander working through the gaps.
SynthSpec Bands(RecordFormat format, double referenceHz, const std::vector<double>& levels,
                const std::vector<double>& freqs, double gapSeconds = 0) {
  SynthSpec spec;
  spec.format = format;
  spec.cut.referenceHz = referenceHz;
  double t = 0;
  for (const double level : levels) {
    for (const double hz : freqs) {
      spec.components.push_back({kLf, hz, hz, ReferenceDbfs(spec, level), t, t + kBandSeconds});
      t += kBandSeconds + gapSeconds;
    }
  }
  if (gapSeconds > 0) {
    for (const int channel : {kLf, kLr})
      spec.pink.push_back({channel, ReferenceDbfs(spec, -45), 150, 450});
  }
  spec.seconds = t;
  return spec;
}

ModelChoice Choose(const SynthSpec& spec, const DiffPathModel& fallback, ModelBasis basis,
                   const ModelFit& fit = {}, SideThreads threads = SideThreads::kOne) {
  ModelChoicePass pass;
  const std::vector<int32_t> words = Cut(spec);
  pass.Add(words.data(), static_cast<int32_t>(words.size() / 2));
  BlockSettings settings;
  settings.threshold = 100;
  ChainOptions chain;
  chain.wide = true;
  return pass.Choose(settings, chain, true, fallback, basis, fit, threads);
}

TEST(ModelChoice, ChoosesTheModelAndReferenceTheRecordWasCutWith) {
  struct Case {
    RecordFormat format;
    double referenceHz;  // the cut's
    DiffEq expected;
  };
  for (const Case& c :
       {Case{RecordFormat::kDocumented, kDefaultReferenceHz, DiffEq::kDocumented},
        // 3 dB above the default the search starts from.
        Case{RecordFormat::kDocumented, kDefaultReferenceHz * 1.413, DiffEq::kDocumented},
        Case{RecordFormat::kSpecified, kDefaultReferenceHz, DiffEq::kSpecified}}) {
    SCOPED_TRACE(c.referenceHz);
    const ModelChoice m = Choose(Bands(c.format, c.referenceHz, {-10, -30}, {100, 1000, 3000}),
                                 DiffPathModel{}, ModelBasis::kDefault);
    ASSERT_TRUE(m.supported.has_value()) << m.why;
    EXPECT_EQ(*m.supported, c.expected);
    EXPECT_EQ(m.model.eq, c.expected);
    EXPECT_EQ(m.basis, ModelBasis::kTransfer);
    EXPECT_GT(m.confidence, 0.9);
    if (c.expected == DiffEq::kDocumented) {
      ASSERT_TRUE(m.referenceHz.has_value());
      EXPECT_NEAR(20 * std::log10(*m.referenceHz / c.referenceHz), 0.0, 0.3);
      EXPECT_EQ(m.model.referenceHz, *m.referenceHz);
      // The fitted model explains the bands far better than the playback curve.
      EXPECT_GT(m.documented.separationDb, 30);
      EXPECT_LT(m.specified.separationDb, 20);
    } else {
      EXPECT_GT(m.specified.separationDb, 30);
    }
  }
}

// The fits' passes run the chain over their cells' stretches alone, each
// started a little before them, side by side on threads: with the bands apart
// and the expander at work between them, they find what passes over the whole
// record, one after the other, find.
TEST(ModelChoice, FitsOverTheCellsStretchesFindWhatWholePassesFind) {
  const SynthSpec spec = Bands(RecordFormat::kDocumented, kDefaultReferenceHz * 1.413, {-10, -30},
                               {100, 1000, 3000}, 1.2);
  ModelFit fit{true, true};
  const ModelChoice fast =
      Choose(spec, DiffPathModel{}, ModelBasis::kDefault, fit, SideThreads::kTwo);
  fit.wholePasses = true;
  const ModelChoice whole = Choose(spec, DiffPathModel{}, ModelBasis::kDefault, fit);
  ASSERT_TRUE(whole.supported.has_value()) << whole.why;
  EXPECT_EQ(fast.supported, whole.supported);
  EXPECT_EQ(fast.cells, whole.cells);
  ASSERT_TRUE(fast.referenceHz && whole.referenceHz && fast.transitionHz && whole.transitionHz);
  // A tenth of what a chain started at the cells' stretches alone, without
  // its warm-up, misses by.
  EXPECT_NEAR(20 * std::log10(*fast.referenceHz / *whole.referenceHz), 0.0, 0.002);
  EXPECT_NEAR(*fast.transitionHz / *whole.transitionHz, 1.0, 1e-4);
  EXPECT_NEAR(fast.documented.separationDb, whole.documented.separationDb, 0.01);
  EXPECT_EQ(fast.specified.separationDb, whole.specified.separationDb);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(fast.referenceOffDb[k], whole.referenceOffDb[k], 0.01);
    EXPECT_NEAR(fast.transitionOffDb[k], whole.transitionOffDb[k], 0.01);
  }
}

TEST(ModelChoice, WhatCannotTellKeepsTheFallbackAndSaysWhy) {
  DiffPathModel stored;
  stored.eq = DiffEq::kDocumented;
  stored.referenceHz = 1800;
  struct Case {
    const char* what;
    SynthSpec spec;
    const char* why;
  };
  SynthSpec silent;
  silent.seconds = 2;
  // The same tone on front and rear: no difference signal.
  SynthSpec alike = Bands(RecordFormat::kDocumented, kDefaultReferenceHz, {-10}, {1000, 3000});
  for (Component comp : std::vector<Component>(alike.components)) {
    comp.channel = kLr;
    alike.components.push_back(comp);
  }
  for (const Case& c :
       {Case{"one tone at one level",
             Bands(RecordFormat::kDocumented, kDefaultReferenceHz, {-20, -20}, {1000}),
             "one band at one level"},
        Case{"front and rear alike", alike, "no stretch where a side's channel plays alone"},
        Case{"a carrier without programme", silent, "no stretch"}}) {
    SCOPED_TRACE(c.what);
    const ModelChoice m = Choose(c.spec, stored, ModelBasis::kSettings);
    EXPECT_FALSE(m.supported.has_value());
    EXPECT_EQ(m.basis, ModelBasis::kSettings);
    EXPECT_EQ(m.model, stored);
    EXPECT_NE(m.why.find(c.why), std::string::npos) << m.why;
    EXPECT_NE(ModelChoiceLine(m).find("the settings file's, as the transfer cannot tell"),
              std::string::npos)
        << ModelChoiceLine(m);
  }
}

}  // namespace
}  // namespace quadrion::offline
