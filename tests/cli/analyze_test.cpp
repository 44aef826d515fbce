// SPDX-License-Identifier: GPL-2.0-or-later
// analyze on a synthesised transfer with carrier gaps: it finds the gaps where
// and as long as they are, reads the carrier's level, and writes its table,
// CSV and plot.
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <map>
#include <regex>

#include "cli/analyze_report.h"
#include "cli_fixture.h"
#include "offline/measure.h"

namespace quadrion::cli::testing {
namespace {

class AnalyzeTest : public ScratchTest {};

// A carrier alone, from -26 dBFS to full scale: its level read as it is (the
// chain's own power wrapped at full scale: 0 dBFS read -4.9), no deviation and
// no baseband (the chain's start-up transient made 1.4 kHz and -14 dBFS), and
// where the chain's carrier band-pass overflows, a warning.
TEST_F(AnalyzeTest, ReadsACarrierAloneUpToFullScale) {
  for (const double db : {-26.0, -3.0, 0.0}) {
    SCOPED_TRACE(db);
    const std::string in = Path("carrier.wav");
    ASSERT_EQ(RunTool({"synth", in, "--seconds", "1", "--carrier-db", std::to_string(db)}).code, 0);
    const ToolRun run = RunTool({"analyze", in});
    ASSERT_EQ(run.code, 0) << run.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m,
        std::regex(
            "\\nleft +\\| +(-?[0-9.]+) \\|[^|]*\\|[^|]*\\| +([0-9.]+) kHz \\| +(-?[0-9.]+) \\|")))
        << run.out;
    EXPECT_NEAR(std::stod(m[1]), db, 0.2);
    EXPECT_LT(std::stod(m[2]), 0.1);
    EXPECT_LT(std::stod(m[3]), -40);
    EXPECT_EQ(run.err.find("overloads the chain's carrier band-pass") != std::string::npos,
              db == 0.0)
        << run.err;
  }
}

struct Positions {
  std::string threshold, preGain, sepLeft, sepRight;
  bool operator==(const Positions&) const = default;
};

// The wanted channel over its partner on the left (a 1 kHz tone on LF), in dB.
double LeftSeparation(const std::string& path) {
  const Sound s = ReadSound(path);
  std::vector<double> front, rear;
  for (int64_t n = 48000; n < s.info.frames; ++n) {
    front.push_back(s.words[4 * n]);
    rear.push_back(s.words[4 * n + 2]);
  }
  return ToneLevelDb(front, 1000, 2147483648.0) - ToneLevelDb(rear, 1000, 2147483648.0);
}

// What analyze suggests is what a plain demod picks: the separations measured
// at the threshold and pre-gain suggested with them, so that all of them applied
// give a plain run's output. On a quiet transfer (12 dB below nominal) both pick
// the pre-gain that brings the separations inside their range. Before, analyze
// suggested "pre-gain 2, separation 12" where 12 balances at pre-gain 0, and the
// quiet transfer's separation read 100.
TEST_F(AnalyzeTest, SuggestsWhatAPlainDemodPicksAndItsOutputFollows) {
  const std::string made = Path("made.wav");
  ASSERT_EQ(RunTool({"synth", made, "--seconds", "4", "--separation", "48", "--tone", "lf:1000:-20",
                     "--noise", "lf:-30:20:15000", "--noise", "lr:-30:20:15000", "--noise",
                     "rf:-30:20:15000", "--noise", "rr:-30:20:15000"})
                .code,
            0);
  Sound quiet = ReadSound(made);
  for (int32_t& w : quiet.words) w /= 4;
  WriteSound(Path("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, quiet.words);
  for (const char* name : {"made.wav", "quiet.wav"}) {
    SCOPED_TRACE(name);
    const std::string in = Path(name);
    const ToolRun analyze = RunTool({"analyze", in});
    ASSERT_EQ(analyze.code, 0) << analyze.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(analyze.out, m,
                                  std::regex("suggested   threshold (\\d+), pre-gain (\\d+), "
                                             "separation left (\\d+), right (\\d+)")))
        << analyze.out;
    const Positions suggested{m[1], m[2], m[3], m[4]};
    const ToolRun plain = RunTool({"demod", in, Path("plain.wav")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_TRUE(std::regex_search(plain.out, m,
                                  std::regex("threshold (\\d+), (pre-gain (\\d+) [^\\n]*)?"
                                             "separation left (\\d+), right (\\d+)")))
        << plain.out;
    const Positions picked{m[1], m[3].matched ? m[3].str() : "0", m[4], m[5]};
    EXPECT_EQ(picked, suggested) << plain.out << analyze.out;
    EXPECT_LT(std::stoi(suggested.sepLeft), 100);
    EXPECT_EQ(suggested.preGain, name == std::string("made.wav") ? "0" : "2");

    // Applied together, with the plain run's sum delay and band, they give its output.
    std::vector<std::string> apply = {"demod",
                                      in,
                                      Path("applied.wav"),
                                      "--threshold",
                                      suggested.threshold,
                                      "--pregain",
                                      suggested.preGain,
                                      "--sep-left",
                                      suggested.sepLeft,
                                      "--sep-right",
                                      suggested.sepRight,
                                      "--sum-delay",
                                      "50.5"};
    if (plain.out.find(", wide difference band") != std::string::npos) apply.push_back("--wide");
    const ToolRun applied = RunTool(apply);
    ASSERT_EQ(applied.code, 0) << applied.err;
    EXPECT_EQ(ReadSound(Path("applied.wav")).words, ReadSound(Path("plain.wav")).words);
    const double separation = LeftSeparation(Path("plain.wav"));
    EXPECT_GT(separation, 30) << name;
  }
}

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
      std::regex(
          "\\nalignment   left ([0-9]+\\.[0-9]{2}|-)  right ([0-9]+\\.[0-9]{2}|-) samples\\n")))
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
  // The time axis of 3 s: labels at a round step, none the same.
  const std::regex timeLabel("y='358' font-size='11' text-anchor='middle'>([^<]*)</text>");
  std::vector<std::string> labels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), timeLabel);
       it != std::sregex_iterator(); ++it) {
    labels.push_back((*it)[1]);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0.0 s", "0.5 s", "1.0 s", "1.5 s", "2.0 s", "2.5 s",
                                              "3.0 s"}));

  // A pre-gain that makes samples wrap is warned of.
  EXPECT_EQ(run.err, "");
  const ToolRun wrapped = RunTool({"analyze", Path("gaps.wav"), "--pregain", "8", "-q"});
  EXPECT_EQ(wrapped.code, 0);
  EXPECT_EQ(wrapped.err.rfind("warning: pre-gain 8 makes ", 0), 0u) << wrapped.err;
}

TEST_F(AnalyzeTest, RefusesWhatItCannotRead) {
  EXPECT_EQ(RunTool({"analyze", Path("none.wav")}).code, 1);
  // An output's folder is checked before the input is read.
  const ToolRun noFolder = RunTool({"analyze", Path("none.wav"), "--plot", Path("no/such/a.svg")});
  EXPECT_EQ(noFolder.code, 1);
  EXPECT_NE(noFolder.err.find("folder " + Path("no/such") + ": it does not exist"),
            std::string::npos)
      << noFolder.err;
  ASSERT_EQ(RunTool({"synth", Path("s.wav"), "--seconds", "0.1"}).code, 0);
  for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
           {"--threshold", "101"}, {"--interval", "nan"}, {"--interval", "0"}}) {
    std::vector<std::string> args = {"analyze", Path("s.wav")};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunTool(args).code, 2) << extra[0] << " " << extra[1];
  }
}

// Any rate is converted to 96 kHz first, as demod does: the same transfer at
// 192 kHz reads as long and as loud as at 96 kHz.
TEST_F(AnalyzeTest, OtherRatesAreConvertedFirst) {
  std::map<std::string, double> level;
  for (const char* rate : {"96000", "192000"}) {
    SCOPED_TRACE(rate);
    const std::string in = Path(std::string("in") + rate + ".wav");
    ASSERT_EQ(RunTool({"synth", in, "-q", "--seconds", "1.5", "--rate", rate, "--carrier-db", "-24",
                       "--tone", "lf:1000:-10"})
                  .code,
              0);
    const ToolRun run = RunTool({"analyze", in});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(": 1.50 s"), std::string::npos) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("\\nleft +\\| +(-?[0-9.]+) \\|")))
        << run.out;
    level[rate] = std::stod(m[1]);
    EXPECT_NEAR(level[rate], -24.0, 0.5);
  }
  EXPECT_NEAR(level["192000"], level["96000"], 0.2);
}

// A pipe is read once; the later passes read the stream kept in memory, and
// the report is the one the file gives.
TEST_F(AnalyzeTest, AStreamOnStandardInputGivesWhatTheFileGives) {
  // 1.7 MB: more than the start a stream keeps for the sound file reader.
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "3", "--dropout", "20"}).code, 0);
  const ToolRun file = RunTool({"analyze", Path("in.wav")});
  ASSERT_EQ(file.code, 0) << file.err;
  const std::string bytes = FileText(Path("in.wav"));
  const int code = RunWithStdin(bytes, [&] {
    const ToolRun run = RunTool({"analyze", "-"});
    std::ofstream(Path("stream.txt")) << run.out << run.err;
    return run.code;
  });
  EXPECT_EQ(code, 0);
  const std::string stream = FileText(Path("stream.txt"));
  const auto body = [](const std::string& text) { return text.substr(text.find(": ")); };
  EXPECT_EQ(body(stream), body(file.out)) << stream;
}

// The table over time counts each row's drop-outs in time in proportion to
// rows plus drop-outs: a long side with a flickering carrier has many of both.
TEST(AnalysisCsvTest, CountsEachRowsDropoutsInOnePass) {
  TransferReport r;
  constexpr int64_t kRows = 100000;
  r.intervalFrames = 96;
  r.frames = kRows * r.intervalFrames;
  r.intervals.resize(kRows);
  for (auto& row : r.intervals) row[0].frames = row[1].frames = r.intervalFrames;
  for (int64_t i = 0; i < kRows; ++i) {
    // Left: one in each row; right: two in every tenth row.
    r.dropouts.push_back({0, i * 96 + 5, 96});
    if (i % 10 == 0) {
      r.dropouts.push_back({1, i * 96, 96});
      r.dropouts.push_back({1, i * 96 + 95, 96});
    }
  }
  const auto start = std::clock();
  const std::string csv = AnalysisCsv(r);
  const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_LT(cpu, 3.0);  // rows x drop-outs took minutes
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  for (int64_t i = 0; std::getline(lines, line); ++i) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 14u) << line;
    // The drop-outs of the left side, then of the right.
    ASSERT_EQ(fields[7] + "/" + fields[13], i % 10 == 0 ? "1/2" : "1/0")
        << "row " << i << ": " << line;
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
