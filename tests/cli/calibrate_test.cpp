// SPDX-License-Identifier: GPL-2.0-or-later
// quadrion-cli calibrate on synthesised test records: the bands are found
// whichever channel they hold and in whatever order, the cut's separation and
// alignment come back, a side without bands says so, and the settings file it
// writes gives demod what the explicit positions give.
#include <optional>
#include <regex>

#include "cli/demod_command.h"
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class CalibrateTest : public ScratchTest {
 protected:
  // The test record made by synth with `args`.
  std::string Record(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"synth", Path("record.wav"), "-q"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolRun r = RunTool(all);
    EXPECT_EQ(r.code, 0) << r.err;
    return Path("record.wav");
  }
};

struct Side {
  std::optional<int> separation;
  std::optional<double> delay;
};

// The separation and alignment lines of calibrate's report.
std::array<Side, 2> Report(const std::string& out) {
  std::array<Side, 2> sides;
  std::smatch m;
  if (std::regex_search(out, m, std::regex("separation  left (\\S+)  right (\\S+)"))) {
    for (int s = 0; s < 2; ++s) {
      if (m[s + 1] != "-") sides[s].separation = std::stoi(m[s + 1]);
    }
  }
  if (std::regex_search(out, m, std::regex("alignment   left (\\S+)  right (\\S+) samples"))) {
    for (int s = 0; s < 2; ++s) {
      if (m[s + 1] != "-") sides[s].delay = std::stod(m[s + 1]);
    }
  }
  return sides;
}

TEST_F(CalibrateTest, FindsTheCutsSeparationAndAlignmentFromItsBands) {
  struct Row {
    std::string what;
    std::vector<std::string> synth;
    std::array<Side, 2> truth;  // empty: the side gives none
    std::string note;           // a note the report must hold
    bool rightLost = false;     // the right channel of the transfer silent, carrier and all
  };
  const std::vector<Row> rows = {
      {"the four bands in order, the synth's own cut",
       {"--band", "lf:2", "--band", "lr:2", "--band", "rf:2", "--band", "rr:2"},
       {{{12, 50.5}, {12, 50.5}}},
       ""},
      {"another order with gaps, another cut",
       {"--band", "rr:2", "--band", "gap:1", "--band", "lf:2", "--band", "rf:2", "--band", "lr:2",
        "--separation", "20", "--diff-delay", "3.3"},
       {{{20, 53.8}, {20, 53.8}}},
       ""},
      {"one side only, a fraction of a sample early",
       {"--band", "lr:2", "--band", "lf:2", "--separation", "7.8", "--diff-delay", "-2.73"},
       {{{8, 47.77}, {}}},
       "the right side gives no separation or alignment (no band with one of its channels alone)"},
      {"one tone: the separation, but no alignment",
       {"--tone", "rf:1000:-20", "--seconds", "3"},
       {{{}, {12, std::nullopt}}},
       "the right side gives no alignment (too few frequencies in its bands to decide)"},
      {"a band shorter than a second",
       {"--band", "lf:0.6", "--band", "gap:0.5", "--band", "rf:2"},
       {{{}, {12, 50.5}}},
       "the left side gives no separation or alignment (its bands are too short)"},
      {"one side without its carrier",
       {"--band", "lf:2", "--band", "rf:2"},
       {{{12, 50.5}, {}}},
       "the right side gives no separation or alignment (no carrier)",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string record = Record(row.synth);
    if (row.rightLost) {
      Sound sound = ReadSound(record);
      for (size_t n = 1; n < sound.words.size(); n += 2) sound.words[n] = 0;
      WriteSound(record, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, sound.words);
    }
    const ToolRun r = RunTool({"calibrate", record});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto found = Report(r.out);
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(found[s].separation, row.truth[s].separation) << r.out;
      ASSERT_EQ(found[s].delay.has_value(), row.truth[s].delay.has_value()) << r.out;
      if (found[s].delay) {
        EXPECT_NEAR(*found[s].delay, *row.truth[s].delay, 0.1) << r.out;
      }
    }
    EXPECT_NE(r.out.find(row.note), std::string::npos) << r.out;
  }
}

TEST_F(CalibrateTest, TwoPercentOffSpeedStillAligns) {
  for (const char* speed : {"0.98", "1.02"}) {
    SCOPED_TRACE(speed);
    const ToolRun r = RunTool({"calibrate", Record({"--band", "lf:2", "--band", "lr:2", "--band",
                                                    "rf:2", "--band", "rr:2", "--speed", speed})});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const Side& s : Report(r.out)) {
      ASSERT_TRUE(s.delay) << r.out;
      EXPECT_NEAR(*s.delay, 50.5, 0.1) << r.out;
      // The deviation follows the speed, the baseband does not: 12 x 1.02 still rounds to 12.
      EXPECT_EQ(s.separation, 12) << r.out;
    }
  }
}

TEST_F(CalibrateTest, ATransferWithoutBandsIsAnErrorAndWritesNothing) {
  const std::vector<std::vector<std::string>> records = {
      {"--seconds", "3"},  // the carrier alone
      {"--seconds", "3", "--noise", "lf:-20", "--noise", "lr:-25", "--noise", "rf:-20", "--noise",
       "rr:-25"},  // programme: front and rear at once
      {"--seconds", "3", "--tone", "lf:1000:-20", "--tone", "lr:1700:-20"},  // two channels
  };
  for (const auto& args : records) {
    SCOPED_TRACE(args.back());
    const ToolRun r =
        RunTool({"calibrate", Record(args), "--settings", Path("quadrion.ini"), "-q"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("gives no calibration"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("bands        none"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Path("quadrion.ini")));
  }
}

TEST_F(CalibrateTest, RefusesBadPathsBeforeAnyWork) {
  const std::string record = Record({"--band", "lf:1.5"});
  std::filesystem::create_directory(Path("folder"));
  const std::string utf16("\xFF\xFE[\0S\0", 6);
  { std::ofstream(Path("utf16.ini"), std::ios::binary) << utf16; }
  for (const std::string& settings : {Path("folder"), record, Path("utf16.ini")}) {
    SCOPED_TRACE(settings);
    const ToolRun r = RunTool({"calibrate", record, "--settings", settings});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(FileText(Path("utf16.ini")), utf16);
  const ToolRun missing = RunTool({"calibrate", Path("missing.wav")});
  EXPECT_EQ(missing.code, 1);
}

TEST_F(CalibrateTest, SettingsKeepTheirOtherLinesAndGiveDemodTheExplicitBytes) {
  const std::string record = Record({"--band", "lf:2", "--band", "lr:2", "--band", "rf:2", "--band",
                                     "rr:2", "--separation", "15", "--diff-delay", "1.7"});
  const std::string ini = Path("quadrion.ini");
  {
    std::ofstream f(ini, std::ios::binary);
    f << "; the window's settings\r\n[Setting]\r\nLev30k=3\r\nPregain=1\r\nSumDelayLeft=44\r\n"
         "[Other]\r\nKeep=yes\r\n";
  }
  const ToolRun r = RunTool({"calibrate", record, "--settings", ini});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto found = Report(r.out);
  ASSERT_TRUE(found[0].delay && found[1].delay && found[0].separation && found[1].separation);
  const std::string text = FileText(ini);
  for (const char* kept :
       {"; the window's settings\r\n[Setting]\r\n", "Pregain=1\r\n", "[Other]\r\nKeep=yes\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << text;
  }
  EXPECT_NE(text.find("SepLight=15\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("SumDelayLeft=44"), std::string::npos) << text;
  const std::smatch threshold = [&] {
    std::smatch m;
    std::regex_search(r.out, m, std::regex("threshold   (\\d+)"));
    return m;
  }();
  ASSERT_FALSE(threshold.empty());

  ASSERT_EQ(RunTool({"demod", record, Path("from-settings.wav"), "--settings", ini, "-q"}).code, 0);
  DemodCommandOptions explicitly;
  explicitly.input = record;
  explicitly.output = Path("explicit.wav");
  explicitly.threshold = std::stoi(threshold[1]);
  explicitly.preGain = 1;
  explicitly.sepLeft = *found[0].separation;
  explicitly.sepRight = *found[1].separation;
  explicitly.chain.sumDelay = {*found[0].delay, *found[1].delay};
  explicitly.sumDelayGiven = true;
  std::ostringstream out, err;
  ASSERT_EQ(RunDemod(explicitly, out, err), 0) << err.str();
  EXPECT_EQ(FileText(Path("from-settings.wav")), FileText(Path("explicit.wav")));
}

// A record cut as the format is described: through the playback curve the
// bands give a balance far off and the alignment 3.5 samples short; through
// the documented difference path they give the cut's own, and the settings
// written (with DiffEq, DiffTransition, ExpanderRef) give demod the bytes of
// the explicit documented chain.
TEST_F(CalibrateTest, ADocumentedRecordCalibratesThroughTheDocumentedPath) {
  const std::string record = Record({"--record-format", "documented", "--band", "lf:2", "--band",
                                     "lr:2", "--band", "rf:2", "--band", "rr:2"});
  const ToolRun specified = RunTool({"calibrate", record});
  ASSERT_EQ(specified.code, 0) << specified.err;
  for (const Side& s : Report(specified.out)) {
    ASSERT_TRUE(s.separation && s.delay) << specified.out;
    EXPECT_GT(*s.separation, 20) << specified.out;
    EXPECT_LT(*s.delay, 48.0) << specified.out;
  }
  const std::string ini = Path("quadrion.ini");
  const ToolRun documented =
      RunTool({"calibrate", record, "--diff-path", "documented", "--settings", ini});
  ASSERT_EQ(documented.code, 0) << documented.err;
  const auto found = Report(documented.out);
  for (const Side& s : found) {
    ASSERT_TRUE(s.separation && s.delay) << documented.out;
    EXPECT_EQ(*s.separation, 12) << documented.out;
    EXPECT_NEAR(*s.delay, 50.5, 0.1) << documented.out;
  }
  const std::string text = FileText(ini);
  for (const char* key : {"DiffEq=documented", "DiffTransition=800.00", "ExpanderRef=2250.00"}) {
    EXPECT_NE(text.find(key), std::string::npos) << text;
  }
  ASSERT_EQ(RunTool({"demod", record, Path("from-settings.wav"), "--settings", ini, "-q"}).code, 0);
  const std::smatch threshold = [&] {
    std::smatch m;
    std::regex_search(documented.out, m, std::regex("threshold   (\\d+)"));
    return m;
  }();
  ASSERT_FALSE(threshold.empty());
  DemodCommandOptions explicitly;
  explicitly.input = record;
  explicitly.output = Path("explicit.wav");
  explicitly.threshold = std::stoi(threshold[1]);
  explicitly.sepLeft = *found[0].separation;
  explicitly.sepRight = *found[1].separation;
  explicitly.chain.sumDelay = {*found[0].delay, *found[1].delay};
  explicitly.chain.diffPath.eq = DiffEq::kDocumented;
  explicitly.sumDelayGiven = true;
  std::ostringstream out, err;
  ASSERT_EQ(RunDemod(explicitly, out, err), 0) << err.str();
  EXPECT_EQ(FileText(Path("from-settings.wav")), FileText(Path("explicit.wav")));
}

}  // namespace
}  // namespace quadrion::cli::testing
