// SPDX-License-Identifier: GPL-2.0-or-later
// quadrion-cli calibrate on synthesised test records: the bands are found
// whichever channel they hold and in whatever order, the cut's separation and
// alignment come back, a side without bands says so, and the settings file it
// writes gives demod what the explicit positions give.
#include <optional>
#include <regex>

#include "cli/demod_command.h"
#include "cli_fixture.h"
#include "offline/measure.h"

namespace quadrion::cli::testing {
namespace {

class CalibrateTest : public ScratchTest {
 protected:
  // The test record made by synth with `args`.
  std::string Record(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"synth", Path("record.wav"), "-q"};
    all.insert(all.end(), args.begin(), args.end());
    // A fatal ASSERT needs a function returning void, so a failed synth is only recorded here and
    // the caller goes on with the path. Each call writes the same record.wav: a test must finish
    // with one record before making the next.
    const ToolRun r = RunTool(all);
    EXPECT_EQ(r.code, 0) << r.err;
    return Path("record.wav");
  }
};

// What the report gives for one side; an empty field stands for the "-" it prints when there is no
// value.
struct Side {
  std::optional<int> separation;
  std::optional<double> delay;
};

// The separation and alignment lines of calibrate's report.
std::array<Side, 2> Report(const std::string& out) {
  // Index 0 is left and 1 is right. A line that is missing from the report leaves its fields
  // empty, just as "-" does, so callers that expect a value must check for it.
  std::array<Side, 2> sides;
  std::smatch m;
  if (std::regex_search(out, m, std::regex("separation  left (\\S+)  right (\\S+)"))) {
    for (int s = 0; s < 2; ++s) {
      // Group 0 of a match is the whole text, so side s is in group s + 1.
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

// Bands whose channels line up more than 15 samples from 50.5 are not taken
// (a single tone would match its partner half a period away) but said to be
// there, and where (before: "no band with one of its channels alone").
TEST_F(CalibrateTest, BandsFarFromTheUsualDelayAreNamedSo) {
  const std::string record = Record({"--band", "lf:2", "--band", "rr:2", "--diff-delay", "20"});
  const ToolRun r = RunTool({"calibrate", record});
  EXPECT_EQ(r.code, 1);
  for (const char* side : {"left", "right"}) {
    EXPECT_NE(r.out.find(std::string("the ") + side +
                         " side gives no separation or alignment (its channels alone line up only "
                         "far from the usual sum delay"),
              std::string::npos)
        << r.out;
  }
  EXPECT_NE(r.out.find("at about 70.50 samples"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("its bands line up only far from the usual sum delay"), std::string::npos)
      << r.err;
}

TEST_F(CalibrateTest, FindsTheCutsSeparationAndAlignmentFromItsBands) {
  struct Row {
    std::string what;
    std::vector<std::string> synth;
    std::array<Side, 2> truth;  // empty: the side gives none
    std::string note;           // a note the report must hold
    bool rightLost = false;     // the right channel of the transfer silent, carrier and all
  };
  // The expected alignment is 50.5 samples plus --diff-delay: 3.3 gives 53.8 and -2.73 gives
  // 47.77. The separation is reported as a whole number, so 7.8 is expected back as 8. Rows
  // without these options expect 12 and 50.5.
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
      // The words are interleaved left, right, so the odd ones are the right channel. Zeroing them
      // removes that side's carrier as well as its programme, while the left side must still give
      // its values.
      for (size_t n = 1; n < sound.words.size(); n += 2) sound.words[n] = 0;
      WriteSound(record, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, sound.words);
    }
    const ToolRun r = RunTool({"calibrate", record});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto found = Report(r.out);
    for (int s = 0; s < 2; ++s) {
      // Comparing the optionals also checks presence: an empty one equals only another empty one.
      // The delay is a measured fraction and needs a tolerance, so its presence is checked first
      // and fatally, before either value is dereferenced.
      EXPECT_EQ(found[s].separation, row.truth[s].separation) << r.out;
      ASSERT_EQ(found[s].delay.has_value(), row.truth[s].delay.has_value()) << r.out;
      if (found[s].delay) {
        EXPECT_NEAR(*found[s].delay, *row.truth[s].delay, 0.1) << r.out;
      }
    }
    // An empty note is found in any text, so rows without one pass here.
    EXPECT_NE(r.out.find(row.note), std::string::npos) << r.out;
  }
}

// The difference path falls about 1.5 % against the sum path by 4 kHz, so the
// bands' mean balance came out low (49 for a cut balanced at 50, which leaves
// 41 dB at 1 kHz); the balance is taken where the separation meter measures.
TEST_F(CalibrateTest, TheSeparationWrittenIsTheCutsBalance) {
  for (const char* balance : {"30", "50", "70"}) {
    SCOPED_TRACE(balance);
    const ToolRun r = RunTool(
        {"calibrate", Record({"--band", "lf:2", "--band", "rr:2", "--separation", balance})});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const Side& s : Report(r.out)) EXPECT_EQ(s.separation, std::stoi(balance)) << r.out;
  }
}

// An inverted wall turns its sum and not its difference, so its bands come out
// named front for rear with the separation and delay unchanged (before: with
// no word). Its bands then come rear first, and its bass opposes the other
// wall's; --invert names them as they are.
TEST_F(CalibrateTest, InvertedWallsAreSaidBeforeTheBandsAreNamed) {
  const std::vector<std::string> fourBands = {"--band", "lf:2", "--band", "lr:2",
                                              "--band", "rf:2", "--band", "rr:2"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), fourBands.begin(), fourBands.end());
    return more;
  };
  const std::string inOrder = "left front [^,]*, left rear [^,]*, right front [^,]*, right rear";
  struct Row {
    std::string what;
    std::vector<std::string> synth, calibrate;
    std::string warning;  // "": none
    std::string bands;    // a pattern the bands line holds
  };
  const std::vector<Row> rows = {
      {"as cut", fourBands, {}, "", inOrder},
      {"both walls inverted",
       with({"--invert", "both"}),
       {},
       "warning: on both sides the first band is a rear one and a front one follows it",
       "left rear [^,]*, left front"},
      {"both walls inverted, and said so",
       with({"--invert", "both"}),
       {"--invert", "both"},
       "",
       inOrder},
      {"the right wall inverted",
       with({"--invert", "right"}),
       {},
       "the right wall looks inverted, which names its front and rear bands the wrong way round; "
       "give --invert right",
       "left front [^,]*, left rear [^,]*, right rear"},
      {"one wall inverted under bass on both",
       {"--tone", "lf:80:-20", "--tone", "rf:80:-20", "--tone", "lf:1000:-20", "--seconds", "3",
        "--invert", "left"},
       {},
       "warning: the walls' bass below 150 Hz is in opposite phase (correlation -0.99), as "
       "music's is not: one wall looks inverted",
       "bands        left rear"},  // the wall cannot be told: named as the signal shows
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> args = {"calibrate", Record(row.synth)};
    args.insert(args.end(), row.calibrate.begin(), row.calibrate.end());
    const ToolRun r = RunTool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    if (row.warning.empty()) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(row.warning), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::regex_search(r.out, std::regex(row.bands))) << r.out;
    EXPECT_EQ(Report(r.out)[0].separation, 12) << r.out;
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
      // The alignment is expected at the same 50.5 samples at both speeds. At 0.98 the separation
      // would be 11.76, which also rounds to 12.
      EXPECT_NEAR(*s.delay, 50.5, 0.1) << r.out;
      // The deviation follows the speed, the baseband does not: 12 x 1.02 still rounds to 12.
      EXPECT_EQ(s.separation, 12) << r.out;
    }
  }
}

TEST_F(CalibrateTest, ATransferWithoutBandsIsAnErrorAndWritesNothing) {
  // None of these has a stretch where one channel of a side sounds alone, which is what a band is.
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
    // The report is still printed, with its bands line saying none, but the run fails and no
    // settings file may appear, so a failed calibration can't leave values for a later demod to
    // pick up.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("gives no calibration"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("bands        none"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(Path("quadrion.ini")));
  }
}

TEST_F(CalibrateTest, RefusesBadPathsBeforeAnyWork) {
  const std::string record = Record({"--band", "lf:1.5"});
  std::filesystem::create_directory(Path("folder"));
  // The length is given because the text holds zero bytes, at the first of which a plain C string
  // would end. The six bytes are the UTF-16 little-endian mark and then "[S".
  const std::string utf16("\xFF\xFE[\0S\0", 6);
  { std::ofstream(Path("utf16.ini"), std::ios::binary) << utf16; }
  // A folder, the input record itself, and a file in an encoding the settings are not read in.
  // Each must end with code 2 and an empty report, and the last must keep its bytes. A missing
  // input gives code 1 instead.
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
    // Binary mode keeps the \r\n endings as written, so the checks below can tell whether they
    // survive the rewrite. SumDelayLeft=44 is a stale value that calibrate has to replace, while
    // Pregain, the comment and the other section must come through untouched.
    std::ofstream f(ini, std::ios::binary);
    f << "; the window's settings\r\n[Setting]\r\nLev30k=3\r\nPregain=1\r\nSumDelayLeft=44\r\n"
         "[Other]\r\nKeep=yes\r\n";
  }
  const ToolRun r = RunTool({"calibrate", record, "--settings", ini});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto found = Report(r.out);
  // All four values are dereferenced below, so a missing one has to stop the test here.
  ASSERT_TRUE(found[0].delay && found[1].delay && found[0].separation && found[1].separation);
  const std::string text = FileText(ini);
  for (const char* kept :
       {"; the window's settings\r\n[Setting]\r\n", "Pregain=1\r\n", "[Other]\r\nKeep=yes\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << text;
  }
  // The new value takes the file's own line ending, and the old position must be gone, not left
  // beside the new one.
  EXPECT_NE(text.find("SepLight=15\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("SumDelayLeft=44"), std::string::npos) << text;
  // The match holds iterators into r.out, not copies of the text; it stays valid outside the
  // lambda because r lives to the end of the test. A failed search leaves it empty, which is
  // checked before group 1 is read.
  const std::smatch threshold = [&] {
    std::smatch m;
    std::regex_search(r.out, m, std::regex("threshold   (\\d+)"));
    return m;
  }();
  ASSERT_FALSE(threshold.empty());

  ASSERT_EQ(RunTool({"demod", record, Path("from-settings.wav"), "--settings", ini, "-q"}).code, 0);
  // The second run is given the values read from the printed report, with no settings file.
  // preGain is 1 to match the Pregain line that calibrate kept, and sumDelayGiven is set by hand
  // because no command line is parsed here.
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
  // Whole files are compared, header included. This holds only if the report and the settings file
  // agree closely enough to give the same samples, so rounding one of them more coarsely than the
  // other can break it.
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
  const ToolRun specified = RunTool({"calibrate", record, "--diff-path", "specified"});
  ASSERT_EQ(specified.code, 0) << specified.err;
  for (const Side& s : Report(specified.out)) {
    ASSERT_TRUE(s.separation && s.delay) << specified.out;
    EXPECT_GT(*s.separation, 15) << specified.out;  // the cut's balance is 12
    EXPECT_LT(*s.delay, 48.0) << specified.out;
  }
  // Without the option the bands choose the model and are measured through it.
  const ToolRun chosen = RunTool({"calibrate", record});
  ASSERT_EQ(chosen.code, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("  model       documented, confidence"), std::string::npos)
      << chosen.out;
  for (const Side& s : Report(chosen.out)) {
    ASSERT_TRUE(s.separation && s.delay) << chosen.out;
    EXPECT_EQ(*s.separation, 12) << chosen.out;
    EXPECT_NEAR(*s.delay, 50.5, 0.1) << chosen.out;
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
  // The command line's difference path wins over the file's.
  ASSERT_EQ(RunTool({"demod", record, Path("specified.wav"), "--settings", ini, "--diff-path",
                     "specified", "-q"})
                .code,
            0);
  explicitly.output = Path("explicit-specified.wav");
  explicitly.chain.diffPath.eq = DiffEq::kSpecified;
  ASSERT_EQ(RunDemod(explicitly, out, err), 0) << err.str();
  EXPECT_EQ(FileText(Path("specified.wav")), FileText(Path("explicit-specified.wav")));
}

// A sheet of one-frequency bands gives separations but no delay; demod
// --settings then measures the alignment instead of running the chain's 44
// (before: 13 dB at 1 kHz where a plain run gives 50), and says so.
TEST_F(CalibrateTest, SettingsWithoutADelayHaveDemodMeasureIt) {
  const std::string record = Record({"--tone", "lf:1000:-20", "--tone", "rr:1000:-20", "--noise",
                                     "lf:-40:300:8000", "--seconds", "4"});
  const std::string ini = Path("quadrion.ini");
  const ToolRun c = RunTool({"calibrate", record, "--settings", ini});
  ASSERT_EQ(c.code, 0) << c.err;
  ASSERT_EQ(FileText(ini).find("SumDelay"), std::string::npos) << FileText(ini);
  const ToolRun d = RunTool({"demod", record, Path("out.wav"), "--settings", ini});
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_NE(d.err.find("note: the settings file holds no sum delay for either side"),
            std::string::npos)
      << d.err;
  EXPECT_NE(d.out.find("alignment   left "), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("sum delay 44"), std::string::npos) << d.out;
  const Sound s = ReadSound(Path("out.wav"));
  std::vector<double> front, rear;
  for (int64_t n = 48000; n < s.info.frames; ++n) {
    front.push_back(s.words[4 * n]);
    rear.push_back(s.words[4 * n + 2]);
  }
  EXPECT_GT(ToneLevelDb(front, 1000, 2147483648.0) - ToneLevelDb(rear, 1000, 2147483648.0), 40);
}

// The README's own example on a fresh account: the user's settings folder is
// made as the window makes it; another missing folder stays an error.
TEST_F(CalibrateTest, TheUsersSettingsFolderIsMade) {
  const std::string record = Record({"--band", "lf:2", "--band", "lr:2"});
  const std::string home = Path("home");
  std::filesystem::create_directory(home);
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  const char* oldXdg = getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  unsetenv("XDG_CONFIG_HOME");
  const std::string ini = home + "/.config/quadrion/quadrion.ini";
  const ToolRun made = RunTool({"calibrate", record, "--settings", ini, "-q"});
  const ToolRun other = RunTool({"calibrate", record, "--settings", home + "/no/such.ini", "-q"});
  setenv("HOME", savedHome.c_str(), 1);
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_NE(FileText(ini).find("SepLight=12"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(home + "/.config/quadrion").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(other.code, 1);
  EXPECT_NE(other.err.find("it does not exist"), std::string::npos) << other.err;
}

// The system says "too many levels of symbolic links" for both.
TEST_F(CalibrateTest, ALoopOfLinksAndATooLongChainAreToldApart) {
  const std::string record = Record({"--band", "lf:1.5"});
  ASSERT_EQ(symlink("b.ini", Path("a.ini").c_str()), 0);
  ASSERT_EQ(symlink("a.ini", Path("b.ini").c_str()), 0);
  ASSERT_EQ(symlink("final.ini", Path("link0").c_str()), 0);
  for (int i = 1; i <= 45; ++i) {
    ASSERT_EQ(
        symlink(("link" + std::to_string(i - 1)).c_str(), Path("link" + std::to_string(i)).c_str()),
        0);
  }
  const ToolRun loop = RunTool({"calibrate", record, "--settings", Path("a.ini"), "-q"});
  EXPECT_EQ(loop.code, 2);
  EXPECT_NE(loop.err.find("is a loop of symbolic links"), std::string::npos) << loop.err;
  const ToolRun chain = RunTool({"calibrate", record, "--settings", Path("link45"), "-q"});
  EXPECT_EQ(chain.code, 2);
  EXPECT_NE(chain.err.find("is a chain of more symbolic links than the system follows"),
            std::string::npos)
      << chain.err;
}

// A comment on a line that calibrate rewrites stays, as do the key's spelling
// and indentation.
TEST_F(CalibrateTest, ARewrittenLineKeepsItsCommentAndSpelling) {
  const std::string record = Record({"--band", "lf:2", "--band", "lr:2"});
  const std::string ini = Path("quadrion.ini");
  std::ofstream(ini) << "[Setting]\n  lev30k = 20 ; threshold\nSEPLIGHT=3\t; from the window\n";
  const ToolRun r = RunTool({"calibrate", record, "--settings", ini, "-q"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = FileText(ini);
  EXPECT_TRUE(std::regex_search(text, std::regex("\n  lev30k = \\d+ ; threshold\n"))) << text;
  EXPECT_NE(text.find("\nSEPLIGHT=12\t; from the window\n"), std::string::npos) << text;
}

// The left and the right test record calibrated into one file at once: each
// run keeps what the other wrote.
TEST_F(CalibrateTest, TwoRunsAtOnceKeepBothSides) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> records = {
      {"left.wav", {"--band", "lf:2", "--band", "lr:2"}},
      {"right.wav", {"--band", "rf:2", "--band", "rr:2", "--separation", "15"}}};
  for (const auto& [name, args] : records) {
    std::vector<std::string> all = {"synth", Path(name), "-q"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(RunTool(all).code, 0);
  }
  const std::string ini = Path("quadrion.ini");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(ini);
    std::vector<pid_t> runs;
    for (const auto& record : records) {
      const pid_t pid = fork();
      if (pid == 0) {
        alarm(120);
        _exit(RunTool({"calibrate", Path(record.first), "--settings", ini, "-q"}).code);
      }
      runs.push_back(pid);
    }
    for (pid_t pid : runs) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string text = FileText(ini);
    for (const char* key :
         {"SepLight=12\n", "SepRight=15\n", "SumDelayLeft=50.", "SumDelayRight=50."}) {
      EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    }
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
