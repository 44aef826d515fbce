// Test signals through the chain: a tone on one channel comes out on that
// channel, well above the other three; measure tabulates the same.
#include <fstream>

#include "cli/measure.h"
#include "cli_fixture.h"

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

// NaN passes any range check by comparison: every floating-point option refuses it.
TEST_F(SynthMeasureTest, BadSignalDescriptionsAndNumbersAreUsageErrors) {
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--tone", "xx:1000:-10"},
                                             {"--tone", "lf:1000"},
                                             {"--tone", "lf:1000:6"},
                                             {"--tone", "lf:abc:-6"},
                                             {"--sweep", "rr:20:20000"},
                                             {"--carrier-db", "3"},
                                             {"--seconds", "0"},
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

}  // namespace
}  // namespace quadrion::cli::testing
