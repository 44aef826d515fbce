// SPDX-License-Identifier: GPL-2.0-or-later
// Under a locale that writes a decimal comma (as a desktop in German sets it
// for the window), every number the tool or the window puts in a file keeps
// its point: the settings file, the result's tags, the summaries, CSV and plots.
#include <regex>

#include "cli_fixture.h"
#include "tests/support/decimal_comma_locale.h"

namespace quadrion::cli::testing {
namespace {

class DecimalCommaTest : public ScratchTest {};

// The fields of each line of a CSV text: one count for the whole text when
// no number was written with a comma.
std::set<size_t> FieldCounts(const std::string& csv) {
  std::set<size_t> counts;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    counts.insert(static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1);
  }
  return counts;
}

std::string SoftwareTag(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return "(cannot open)";
  const char* software = sf_get_string(f, SF_STR_SOFTWARE);
  std::string text = software ? software : "(none)";
  sf_close(f);
  return text;
}

TEST_F(DecimalCommaTest, NumbersInFilesKeepTheirPoint) {
  ASSERT_EQ(RunTool({"synth", Path("record.wav"), "-q", "--band", "lf:2", "--band", "lr:2",
                     "--band", "rf:2", "--band", "rr:2", "--diff-delay", "3.3"})
                .code,
            0);
  // What follows gives the tool no fractions of its own: they all come from files.
  const quadrion::testing::DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active()) << "no de_DE.UTF-8 locale (scripts/setup.sh makes it)";
  const std::string ini = Path("quadrion.ini");
  const ToolRun calibrated = RunTool({"calibrate", Path("record.wav"), "--settings", ini, "-q"});
  ASSERT_EQ(calibrated.code, 0) << calibrated.err;
  EXPECT_NE(calibrated.out.find("alignment   left 53."), std::string::npos) << calibrated.out;
  const std::string settings = FileText(ini);
  EXPECT_TRUE(std::regex_search(settings, std::regex("SumDelayLeft=53\\.\\d\\d\n"))) << settings;

  // The settings file read back: the alignment, not the default 44.
  const ToolRun demod = RunTool({"demod", Path("record.wav"), Path("out.flac"), "--settings", ini,
                                 "--sep-left", "12", "--sep-right", "12"});
  ASSERT_EQ(demod.code, 0) << demod.err;
  const std::regex aligned("sum delay (left )?53\\.\\d");
  EXPECT_TRUE(std::regex_search(demod.out, aligned)) << demod.out;
  const std::regex comma("\\d,\\d");
  EXPECT_FALSE(std::regex_search(demod.out, comma)) << demod.out;
  const std::string tag = SoftwareTag(Path("out.flac"));
  EXPECT_TRUE(std::regex_search(tag, aligned)) << tag;
  EXPECT_FALSE(std::regex_search(tag, comma)) << tag;

  const ToolRun analyzed =
      RunTool({"analyze", Path("record.wav"), "--csv", Path("a.csv"), "--plot", Path("a.svg")});
  ASSERT_EQ(analyzed.code, 0) << analyzed.err;
  EXPECT_FALSE(std::regex_search(analyzed.out, comma)) << analyzed.out;
  EXPECT_EQ(FieldCounts(FileText(Path("a.csv"))).size(), 1u) << FileText(Path("a.csv"));
  EXPECT_FALSE(std::regex_search(FileText(Path("a.svg")), std::regex("='[-\\d]+,\\d")));

  const ToolRun measured = RunTool({"measure", "--freqs", "1000", "--sum-delay", "51", "--csv",
                                    Path("m.csv"), "--plot", Path("m.svg")});
  ASSERT_EQ(measured.code, 0) << measured.err;
  EXPECT_FALSE(std::regex_search(measured.out, comma)) << measured.out;
  EXPECT_EQ(FieldCounts(FileText(Path("m.csv"))).size(), 1u) << FileText(Path("m.csv"));
  EXPECT_FALSE(std::regex_search(FileText(Path("m.svg")), std::regex("='[-\\d]+,\\d")));
}

}  // namespace
}  // namespace quadrion::cli::testing
