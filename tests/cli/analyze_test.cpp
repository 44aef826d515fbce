// analyze on a synthesised transfer with carrier gaps: it finds the gaps where
// and as long as they are, reads the carrier's level, and writes its table,
// CSV and plot.
#include <cmath>
#include <regex>

#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class AnalyzeTest : public ScratchTest {};

TEST_F(AnalyzeTest, FindsTheDropoutsAndTheCarrierLevel) {
  ASSERT_EQ(RunTool({"synth", Path("gaps.wav"), "--seconds", "3", "--noise", "lf:-25", "--noise",
                     "rf:-25", "--noise", "lr:-40", "--dropout", "20", "--carrier-db", "-26"})
                .code,
            0);
  const ToolRun run =
      RunTool({"analyze", Path("gaps.wav"), "--csv", Path("a.csv"), "--plot", Path("a.svg")});
  ASSERT_EQ(run.code, 0) << run.err;

  // The carrier's level on both sides.
  std::smatch m;
  for (const char* side : {"left", "right"}) {
    ASSERT_TRUE(std::regex_search(run.out, m,
                                  std::regex(std::string("\\n") + side + " +\\| +(-?[0-9.]+) \\|")))
        << run.out;
    EXPECT_NEAR(std::stod(m[1]), -26.0, 0.3) << side;
  }
  // One gap of 20 ms at the middle of every second, on each side, and no other.
  const std::regex dropout("(left|right) +at 0:0([0-9]\\.[0-9]{3}), ([0-9.]+) ms");
  int count = 0;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), dropout);
       it != std::sregex_iterator(); ++it, ++count) {
    const double at = std::stod((*it)[2]);
    EXPECT_NEAR(at - std::floor(at), 0.5, 0.003) << it->str();
    EXPECT_NEAR(std::stod((*it)[3]), 20.0, 0.5) << it->str();
  }
  EXPECT_EQ(count, 6) << run.out;
  EXPECT_NE(run.out.find("\nsuggested   threshold "), std::string::npos) << run.out;
  EXPECT_TRUE(std::regex_search(
      run.out,
      std::regex("\\nalignment   left ([0-9]+\\.[0-9]{2}|-)  right ([0-9]+\\.[0-9]{2}|-) samples\\n")))
      << run.out;

  // CSV: a header and a row a second, one drop-out a side in each.
  std::istringstream csv(FileText(Path("a.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line.rfind("start_s,seconds,carrier_left_dbfs", 0), 0u) << line;
  int rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    EXPECT_EQ(line.substr(line.rfind(',') + 1), "1") << line;
  }
  EXPECT_EQ(rows, 3);
  const std::string svg = FileText(Path("a.svg"));
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(AnalyzeTest, RefusesWhatItCannotRead) {
  EXPECT_EQ(RunTool({"analyze", Path("none.wav")}).code, 1);
  ASSERT_EQ(RunTool({"synth", Path("s.wav"), "--seconds", "0.1"}).code, 0);
  for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
           {"--threshold", "101"}, {"--interval", "nan"}, {"--interval", "0"}}) {
    std::vector<std::string> args = {"analyze", Path("s.wav")};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunTool(args).code, 2) << extra[0] << " " << extra[1];
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
