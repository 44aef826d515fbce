// SPDX-License-Identifier: GPL-2.0-or-later
// Test signals through the chain: a tone on one channel comes out on that
// channel, well above the other three; measure tabulates the same.
#include <cmath>
#include <fstream>
#include <regex>

#include "cli/measure_report.h"
#include "cli_fixture.h"
#include "offline/measure.h"
#include "offline/synth.h"

namespace quadrion::cli::testing {
namespace {

class SynthMeasureTest : public ScratchTest {};

// With the sum path's delay at 51 the two paths of the synthesised signal line
// up within half a sample; the specified 44 leaves the sum path 6.5 samples
// ahead, which holds the separation at 1 kHz near 13 dB.
TEST_F(SynthMeasureTest, AToneOnOneChannelComesOutAboveTheOtherThree) {
  const char* names[4] = {"lf", "lr", "rf", "rr"};
  const int column[4] = {0, 2, 1, 3};  // file order: FL, FR, RL, RR
  for (int wanted = 0; wanted < 4; ++wanted) {
    SCOPED_TRACE(names[wanted]);
    // Options may stand before OUTPUT.
    const ToolRun synth = RunTool({"synth", "--tone", std::string(names[wanted]) + ":1000:-10",
                                   Path("tone.wav"), "--seconds", "0.5"});
    ASSERT_EQ(synth.code, 0) << synth.err;
    const ToolRun demod = RunTool({"demod", Path("tone.wav"), Path("out.wav"), "--sep-left", "12",
                                   "--sep-right", "12", "--sum-delay", "51"});
    ASSERT_EQ(demod.code, 0) << demod.err;
    const Sound out = ReadSound(Path("out.wav"));
    ASSERT_EQ(out.info.frames, 48000);
    double level[4];
    for (int c = 0; c < 4; ++c) {
      std::vector<double> x;
      for (int64_t n = 24000; n < out.info.frames; ++n) x.push_back(out.words[4 * n + column[c]]);
      level[c] = ToneLevelDb(x, 1000, 2147483648.0);
    }
    // The documented scale: a channel alone comes out near -14.5 dB re its own level.
    EXPECT_NEAR(level[wanted], -10 - 14.5, 1.5);
    for (int c = 0; c < 4; ++c) {
      if (c != wanted) {
        EXPECT_GT(level[wanted] - level[c], 25.0) << "vs " << names[c];
      }
    }
  }
}

TEST_F(SynthMeasureTest, MeasureWritesTableCsvAndPlot) {
  const ToolRun run = RunTool({"measure", "--freqs", "300,1000", "--sum-delay", "51", "--csv",
                               Path("m.csv"), "--plot", Path("m.svg")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("tone on RR"), std::string::npos) << run.out;
  std::ifstream csv(Path("m.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.rfind("channel,frequency_hz,level_lf_dbfs", 0), 0u) << line;
  int rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    // channel, Hz, four levels, four separations (the wanted one empty), response
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) f.push_back(cell);
    ASSERT_EQ(f.size(), 11u) << line;
    int empty = 0;
    for (int c = 6; c < 10; ++c) {
      if (f[c].empty()) {
        ++empty;
      } else {
        EXPECT_GT(std::stod(f[c]), 25.0) << line;
      }
    }
    EXPECT_EQ(empty, 1) << line;
    if (f[1] == "1000") {
      EXPECT_EQ(std::stod(f[10]), 0.0) << line;
    }
  }
  EXPECT_EQ(rows, 8);
  const std::string svg = FileText(Path("m.svg"));
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_EQ(Listing(), (std::set<std::string>{"m.csv", "m.svg"}));
}

// The separation axis reaches the best separation shown: a point is never
// drawn below its value, and one beyond the axis (an output that stays 0) is
// drawn hollow at its end.
TEST(MeasurePlotTest, TheSeparationAxisReachesTheBestSeparationShown) {
  const struct {
    double other;  // the loudest other output, dBFS; the wanted one is at -24
    bool atTheEnd;
  } cases[] = {{-60, false}, {-110, false}, {kFloorDb, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    MeasureTable t;
    t.frequencies = {1000};
    for (int channel = 0; channel < 4; ++channel) {
      ToneRow r{channel, 1000, {kFloorDb, kFloorDb, kFloorDb, kFloorDb}};
      r.levelDb[channel] = -24;
      r.levelDb[channel ^ 1] = c.other;
      t.rows.push_back(r);
    }
    // The separation panel's first point; its top edge is at y 90.
    const std::string svg = PlotSvg(t);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m,
                                  std::regex("<circle cx='[0-9.]+' cy='([0-9.]+)' r='3' "
                                             "fill='([#a-z0-9]+)'")));
    EXPECT_EQ(std::stod(m[1]) == 90.0, c.atTheEnd) << m[0];
    EXPECT_EQ(m[2] == "white", c.atTheEnd) << m[0];
  }
}

// A fractional sum delay lines the paths up closely enough for the separation
// the chain can give: far beyond what the best whole delay reaches. At low
// frequencies the equalisers' fraction bits keep the paths' rounding alike.
TEST_F(SynthMeasureTest, FractionalSumDelaySeparatesFarBeyondTheBestWholeOne) {
  MeasureOptions o;
  o.frequencies = {1000, 5000, 100, 300};
  std::ostringstream out;
  auto worstLf = [&](double delay) {
    o.chain.sumDelay = {delay, delay};
    const MeasureTable t = RunToneTable(o, out);
    std::vector<double> lf;
    for (const ToneRow& r : t.rows) {
      if (r.channel == kLf) lf.push_back(MeasureTable::WorstSeparation(r));
    }
    return lf;
  };
  const std::vector<double> whole = worstLf(51), fractional = worstLf(50.5);
  EXPECT_LT(whole[0], 40.0);
  EXPECT_GT(fractional[0], 50.0);  // 1 kHz
  EXPECT_GT(fractional[1], 33.0);  // 5 kHz
  EXPECT_GT(fractional[2], 60.0);  // 100 Hz
  EXPECT_GT(fractional[3], 60.0);  // 300 Hz
}

// On music-like content (pink noise, rear 10 dB below front) the alignment lands
// within a tenth of a sample of the best fraction, 50.5: measure's separation
// over 50.40 to 50.60 peaks there at 1, 3 and 5 kHz.
// The wide difference band keeps the separation above 8 kHz, where the chain's
// own I and Q low-pass lets none through, and loses nothing below.
TEST_F(SynthMeasureTest, WideBandSeparatesAbove8kHzAndLosesNothingBelow) {
  MeasureOptions o;
  o.frequencies = {1000, 5000, 10000, 12000};
  o.chain.sumDelay = {50.5, 50.5};
  std::ostringstream out;
  auto worst = [&](bool wide) {
    o.chain.wide = wide;
    const MeasureTable t = RunToneTable(o, out);
    std::vector<double> v;
    for (const ToneRow& r : t.rows) {
      if (r.channel == kRr) v.push_back(MeasureTable::WorstSeparation(r));
    }
    return v;
  };
  const std::vector<double> narrow = worst(false), wide = worst(true);
  EXPECT_GE(wide[0], narrow[0] - 0.5);
  EXPECT_GE(wide[1], narrow[1] - 0.5);
  EXPECT_LT(narrow[2], 10.0);
  EXPECT_GT(wide[2], 25.0);
  EXPECT_GT(wide[3], 25.0);
}

TEST_F(SynthMeasureTest, AlignLandsWithinATenthOfTheBestFraction) {
  for (const uint32_t seed : {1u, 2u}) {
    SynthSpec spec = AlignmentSignal(-20.0);
    spec.seed = seed;
    const auto d = MeasureAlignment(spec, BlockSettings{}, ChainOptions{});
    ASSERT_TRUE(d[0].delay && d[1].delay) << seed;
    EXPECT_NEAR(*d[0].delay, 50.5, 0.1) << seed;
    EXPECT_NEAR(*d[1].delay, 50.5, 0.1) << seed;
  }
}

TEST_F(SynthMeasureTest, DemodAlignPrintsTheAlignmentLineAndUsesIt) {
  ASSERT_EQ(RunTool({"synth", Path("pink.wav"), "--seconds", "12", "--noise", "lf:-20", "--noise",
                     "rf:-25", "--noise", "rr:-40"})
                .code,
            0);
  const ToolRun run = RunTool({"demod", Path("pink.wav"), Path("out.wav"), "--align"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      run.out, m,
      std::regex(
          "(^|\\n)alignment   left ([0-9]+\\.[0-9]{2})  right ([0-9]+\\.[0-9]{2}) samples\\n")))
      << run.out;
  EXPECT_NEAR(std::stod(m[2]), 50.5, 0.15);
  EXPECT_NEAR(std::stod(m[3]), 50.5, 0.15);
  std::smatch used;
  ASSERT_TRUE(
      std::regex_search(run.out, used, std::regex("sum delay left ([0-9.]+), right ([0-9.]+)\\n")))
      << run.out;
  EXPECT_EQ(std::stod(used[1]), std::stod(m[2]));
  EXPECT_EQ(std::stod(used[2]), std::stod(m[3]));
  // A delay given and one measured exclude each other.
  EXPECT_EQ(
      RunTool({"demod", Path("pink.wav"), Path("out2.wav"), "--align", "--sum-delay", "50"}).code,
      2);
}

// A side whose separation cannot be measured never gets 0 (front and rear one
// signal: with front = rear the whole output was silence) nor the range's end:
// it takes the other side's measurement, else a nominal value, and says so.
TEST_F(SynthMeasureTest, ASideWithoutASeparationTakesTheOtherSidesOrANominalOne) {
  struct Case {
    std::vector<std::string> synth;
    std::array<const char*, 2> notes;  // empty: the side is measured
    std::array<int, 2> separation;     // -1: measured, whatever it is
  };
  const Case cases[] = {
      {{"--tone", "lf:440:-20", "--tone", "lr:440:-20", "--tone", "lf:1250:-24", "--tone",
        "lr:1250:-24", "--tone", "rf:660:-20", "--tone", "rr:660:-20"},
       {"the left side gives no separation (next to no difference signal: front and rear the "
        "same); it takes the nominal 50",
        "the right side gives no separation (next to no difference signal: front and rear the "
        "same); it takes the nominal 50"},
       {50, 50}},
      {{"--noise", "lf:-20", "--noise", "lr:-25"},
       {"",
        "the right side gives no separation (no sum signal between 300 and 800 Hz); it takes "
        "the left side's "},
       {12, 12}},
      // A source held at one pan position gives a fraction of the balance (6
      // before): the side cannot tell, and takes the other side's.
      {{"--pan", "left:-20:0.25", "--noise", "rf:-20", "--noise", "rr:-30"},
       {"the left side gives no separation (panned material only: front and rear one signal at "
        "one fixed ratio throughout",
        ""},
       {12, 12}},
      {{"--pan", "left:-20:0.25", "--pan", "right:-20:0.8"},
       {"the left side gives no separation (panned material only",
        "the right side gives no separation (panned material only"},
       {50, 50}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> synth = {"synth", Path("in.wav"), "--seconds", "4"};
    synth.insert(synth.end(), c.synth.begin(), c.synth.end());
    ASSERT_EQ(RunTool(synth).code, 0);
    const ToolRun run = RunTool({"demod", Path("in.wav"), Path("out.wav")});
    ASSERT_EQ(run.code, 0) << run.err;
    for (int side = 0; side < 2; ++side) {
      if (*c.notes[side]) {
        EXPECT_NE(run.err.find(std::string("note: ") + c.notes[side]), std::string::npos)
            << run.err;
      }
    }
    EXPECT_NE(run.out.find("separation left " + std::to_string(c.separation[0]) + ", right " +
                           std::to_string(c.separation[1])),
              std::string::npos)
        << run.out;
    // The output carries the programme.
    const Sound out = ReadSound(Path("out.wav"));
    double power = 0;
    for (size_t n = 0; n < out.words.size(); n += 4)
      power += std::pow(out.words[n] / 2147483648.0, 2);
    EXPECT_GT(10 * std::log10(power / (out.words.size() / 4.0)), -40) << run.out;
  }
}

// A side whose signal cannot tell its alignment takes the other side's where
// that one is sure: one cartridge reads both walls (before, it kept 50.5 even
// where the other side measured a resonance's shift).
TEST_F(SynthMeasureTest, ADeclinedSideTakesTheOtherSidesAlignment) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "--seconds", "12", "--tone", "rf:1000:-20", "--noise",
                     "lf:-20", "--noise", "lr:-30"})
                .code,
            0);
  const ToolRun run = RunTool({"demod", Path("in.wav"), Path("out.wav")});
  ASSERT_EQ(run.code, 0) << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      run.out, m, std::regex("alignment   left ([0-9]+\\.[0-9]{2})  right - samples")))
      << run.out;
  const std::string left = m[1];
  EXPECT_NE(run.err.find("the right side gives no alignment (too few frequencies to decide); it "
                         "takes the left side's " +
                         left),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("sum delay " + left + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("right " + left + " (the left side's: too few frequencies"),
            std::string::npos)
      << run.out;
}

// With no position given demod measures each side's alignment too and says
// which delay it uses; a given sum delay is kept. The separations demod and
// analyze measure on pink noise are the balance (the window's Auto reads 17).
TEST_F(SynthMeasureTest, AFirstDemodAlignsEachSideAndSaysWhichDelayItUses) {
  ASSERT_EQ(RunTool({"synth", Path("pink.wav"), "--seconds", "12", "--noise", "lf:-20", "--noise",
                     "rf:-25", "--noise", "rr:-40", "--tone", "lr:1000:-30"})
                .code,
            0);
  struct Case {
    std::vector<std::string> options;
    const char* summary;  // the summary's sum delay, then its alignment line
  };
  const Case cases[] = {
      {{},
       R"(sum delay left 50\.[45][0-9]?, right 50\.[45][0-9]?\n  alignment    left 50\.[45][0-9] )"
       R"(\(measured\), right 50\.[45][0-9] \(measured\)\n)"},
      {{"--auto-seconds", "1"},
       R"(sum delay 50\.5\n  alignment    left 50\.5 \(default: too short to tell\), right 50\.5 )"
       R"(\(default: too short to tell\)\n)"},
      {{"--sum-delay", "44"}, R"(sum delay 44\n  Auto picks)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"demod", Path("pink.wav"), Path("out.wav")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(c.summary))) << run.out;
    EXPECT_NE(run.out.find("separation left 12, right 12 (measured"), std::string::npos) << run.out;
  }
  const ToolRun analyze = RunTool({"analyze", Path("pink.wav")});
  ASSERT_EQ(analyze.code, 0) << analyze.err;
  EXPECT_NE(analyze.out.find("separation left 12, right 12,"), std::string::npos) << analyze.out;
}

// Without options measure tables the chain a first demod uses (each side
// aligned on pink noise); the chain as specified is one option away.
TEST_F(SynthMeasureTest, MeasureTablesTheFirstDemodsChainUnlessAskedForTheSpecifiedOne) {
  struct Case {
    std::vector<std::string> options;
    const char* sumDelay;  // as the table's heading shows it
    double lfVsLrAt1k[2];  // the range LF - LR falls in, dB
  };
  const Case cases[] = {
      {{}, "sum delay left 50.", {45, 70}},
      {{"--specified-chain"}, "sum delay 44,", {12, 15}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"measure", "--freqs", "1000", "--csv", Path("m.csv")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(c.sumDelay), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("separation left 12, right 12"), std::string::npos) << run.out;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(run.out, m, std::regex(R"(\n +1000  \|[-. 0-9]+\| +(-?[0-9]+\.[0-9]))")))
        << run.out;
    EXPECT_GT(std::stod(m[1]), c.lfVsLrAt1k[0]) << run.out;
    EXPECT_LT(std::stod(m[1]), c.lfVsLrAt1k[1]) << run.out;
  }
  EXPECT_EQ(RunTool({"measure", "--specified-chain", "--align"}).code, 2);
}

// NaN passes any range check by comparison: every floating-point option refuses it.
// Another speed moves the carrier from 30 kHz: the synth says where, or that
// the file's band no longer holds it.
TEST_F(SynthMeasureTest, ASpeedThatMovesTheCarrierSaysWhereItLies) {
  const struct {
    std::vector<std::string> options;
    std::string said;  // empty: no carrier line
  } cases[] = {
      {{}, ""},
      {{"--speed", "0.5"},
       "  carrier      at 15.0 kHz, not 30 (played 0.5 times fast): demod --speed 0.5 reads it "
       "back\n"},
      {{"--speed", "2"},
       "  carrier      lost: at 2 times the speed it would lie at 60.0 kHz, above this rate's "
       "48.0 kHz\n"},
      {{"--speed", "2", "--rate", "192000"}, "  carrier      at 60.0 kHz, not 30"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"synth", Path("s.wav"), "--seconds", "0.1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.out.find("carrier"), std::string::npos) << run.out;
    } else {
      EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
  }
}

TEST_F(SynthMeasureTest, BadSignalDescriptionsAndNumbersAreUsageErrors) {
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--tone", "xx:1000:-10"},
                                             {"--tone", "lf:1000"},
                                             {"--tone", "lf:1000:6"},
                                             {"--tone", "lf:abc:-6"},
                                             {"--sweep", "rr:20:20000"},
                                             {"--carrier-db", "3"},
                                             {"--seconds", "0"},
                                             {"--noise", "lf"},
                                             {"--noise", "xx:-20"},
                                             {"--noise", "lf:nan"},
                                             {"--pan", "front:-20:0.5"},
                                             {"--pan", "left:-20:1.5"},
                                             {"--pan", "left:-20:0:1"},
                                             {"--seconds", "nan"},
                                             {"--carrier-db", "nan"},
                                             {"--noise-db", "NaN"},
                                             {"--dropout", "nan"},
                                             {"--dropout", "inf"},
                                             {"--rate", "48000"},
                                             {"measure", "--freqs", "1000,nan"},
                                             {"measure", "--level", "nan"},
                                             {"measure", "--carrier-db", "-inf"}}) {
    std::vector<std::string> args = {"synth", Path("s.wav")};
    if (extra[0] == "measure") args.clear();
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(extra[0] + " " + extra[1]);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_FALSE(run.err.empty());
    EXPECT_TRUE(Listing().empty());
  }
}

// --models tables both difference paths on the same tones: each format's own
// model separates, the other does not.
TEST_F(SynthMeasureTest, ModelsTablesBothDifferencePathsSideBySide) {
  struct Case {
    const char* format;
    bool documentedWins;
  };
  for (const Case& c : {Case{"specified", false}, Case{"documented", true}}) {
    const ToolRun run =
        RunTool({"measure", "--models", "--wide", "--record-format", c.format, "--freqs", "1000"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex("1000  \\|\\s+(-?[0-9.]+)\\s+\\S+\\s+\\|\\s+(-?[0-9.]+)")))
        << run.out;
    const double playback = std::stod(m[1]), documented = std::stod(m[2]);
    EXPECT_GT(c.documentedWins ? documented : playback, 45) << run.out;
    EXPECT_LT(c.documentedWins ? playback : documented, 25) << run.out;
  }
  EXPECT_EQ(RunTool({"measure", "--models", "--diff-path", "documented"}).code, 2);
}

}  // namespace
}  // namespace quadrion::cli::testing
