// SPDX-License-Identifier: GPL-2.0-or-later
// What the options take: an empty file name is a usage error, never the
// option left out; numbers are read alike in every option (base 10, blanks
// around them ignored) and what is none is called so; a repeated option and a
// file name after "--" are taken as a person means them.
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

// Checks how the command line is read, by running the commands through RunTool and looking at exit
// codes and messages. Most tests first make a short input with synth, so that the argument under
// test is what decides the outcome. Refusals must give code 2 and a known wording on standard
// error; accepted numbers are read back from the summary or from the software tag of the written
// file. The last test changes the working directory, which the whole process shares, and has to
// set it back.
class OptionsTest : public ScratchTest {};

TEST_F(OptionsTest, AnEmptyFileNameIsAUsageError) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "0.5"}).code, 0);
  const std::string in = Path("in.wav"), out = Path("out.wav");
  // Each run has one empty name, as an option's value or as a positional argument, so both ways of
  // taking a file name are covered.
  const std::vector<std::vector<std::string>> runs = {
      {"calibrate", in, "--settings", ""},
      {"calibrate", ""},
      {"analyze", in, "--csv", ""},
      {"analyze", in, "--plot", ""},
      {"analyze", ""},
      {"demod", in, out, "--log", ""},
      {"demod", in, out, "--settings", ""},
      {"demod", in, ""},
      {"demod", in, "--output-dir", ""},
      {"measure", "--freqs", "1000", "--csv", ""},
      {"measure", "--freqs", "1000", "--plot", ""},
      {"synth", ""},
  };
  const auto before = Listing();
  for (const std::vector<std::string>& args : runs) {
    std::string command;
    // Quotes make the empty argument visible in the trace: " 'calibrate' ''".
    for (const std::string& a : args) command += " '" + a + "'";
    SCOPED_TRACE(command);
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("an empty file name"), std::string::npos) << r.err;
    // Nothing on standard output means the refusal came before any result was printed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(), before);
  }
}

TEST_F(OptionsTest, NumbersAreReadAlikeAndWhatIsNoneIsCalledSo) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "0.3"}).code, 0);
  struct Case {
    std::vector<std::string> options;
    std::string said;  // in the summary's "used" line, or the error
  };
  // "010" must give 10 and not the octal 8, and "08", which is no octal number at all, must give
  // 8. The twenty-digit value is too large for 64 bits, yet it has to be called out of range, not
  // unreadable.
  const Case cases[] = {
      {{"--threshold", " 5"}, "used         threshold 5,"},
      {{"--threshold", "5 "}, "used         threshold 5,"},
      {{"--threshold", "010"}, "used         threshold 10,"},
      {{"--threshold", "08"}, "used         threshold 8,"},
      {{"--threshold", "+7"}, "used         threshold 7,"},
      {{"--sum-delay", "50 "}, "sum delay 50\n"},
      {{"--sum-delay", "-0"}, "sum delay 0\n"},
      {{"--sum-delay", "5e1"}, "sum delay 50\n"},
      {{"--threshold", "1.5"}, "--threshold: '1.5' is not a whole number from 0 to 100"},
      {{"--threshold", ""}, "--threshold: an empty value; give a whole number from 0 to 100"},
      {{"--threshold", "10abc"}, "--threshold: '10abc' is not a whole number from 0 to 100"},
      {{"--threshold", "101"}, "--threshold: 101 is outside 0 to 100"},
      {{"--threshold", "99999999999999999999"}, "99999999999999999999 is outside 0 to 100"},
      {{"--sum-delay", "50,5"},
       "--sum-delay: '50,5' is not a number from 0 to 200 (a fraction takes a point: 50.5)"},
      {{"--sum-delay", "nan"}, "--sum-delay: 'nan' is not a finite number from 0 to 200"},
      {{"--sum-delay", "200.5"}, "--sum-delay: 200.5 is outside 0 to 200"},
      {{"--auto-seconds", "0.1"}, "--auto-seconds: 0.1 is outside 0.25 to 1000000"},
      {{"--threshold", "4", "--threshold", "5"}, "--threshold is given 2 times; give it once"},
  };
  for (const Case& c : cases) {
    // With --no-auto the alignment is not measured, so the summary shows the sum delay that was
    // given. The --auto-seconds row conflicts with it, and must still report the range.
    std::vector<std::string> args = {"demod", Path("in.wav"), Path("out.wav"), "--no-auto"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    const ToolRun r = RunTool(args);
    // The expected text decides the kind of row: errors start with "--" or contain "outside",
    // which catches the twenty-digit row that starts with its number. A new error row must fit one
    // of the two, or it is checked as a success.
    const bool error = c.said.starts_with("--") || c.said.find("outside") != std::string::npos;
    EXPECT_EQ(r.code, error ? 2 : 0) << r.err;
    EXPECT_NE((error ? r.err : r.out).find(c.said), std::string::npos) << r.out << r.err;
  }
  // The software tag as the summary: no "-0".
  EXPECT_EQ(
      RunTool({"demod", Path("in.wav"), Path("out.flac"), "-q", "--no-auto", "--sum-delay", "-0.0"})
          .code,
      0);
  SF_INFO info{};
  SNDFILE* f = sf_open(Path("out.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  const char* software = sf_get_string(f, SF_STR_SOFTWARE);
  // The space after the 0 matters: "sum delay -0 " and "sum delay 0.0 " would both fail to match.
  EXPECT_NE(std::string(software ? software : "").find("sum delay 0 "), std::string::npos)
      << (software ? software : "");
  // Closed only after the check, because the text belongs to the open file and the failure message
  // prints it.
  sf_close(f);
}

TEST_F(OptionsTest, FrequenciesRefuseAnEmptyItem) {
  // The empty item stands first, in the middle, last, and as the whole value.
  for (const char* freqs : {",1000", "1000,,2000", "1000,", ""}) {
    SCOPED_TRACE(freqs);
    const ToolRun r = RunTool({"measure", "--freqs", freqs});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--freqs: an empty value"), std::string::npos) << r.err;
  }
  // One bad item refuses the whole list, although 1000 is within the range.
  const ToolRun r = RunTool({"measure", "--freqs", "5,1000"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--freqs: 5 is outside 10 to 30000"), std::string::npos) << r.err;
}

// After "--" a name that starts with '-' is a file, wherever the mark stands.
TEST_F(OptionsTest, AfterTheMarkEveryArgumentIsAFile) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "0.3"}).code, 0);
  // Path() puts the folder in front, so a name made with it would not start with a dash. Relative
  // names are needed here, and they resolve against the working directory.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // The mark stands between the two names: in.wav is still taken as INPUT before it, and -out.wav
  // as OUTPUT after it.
  const ToolRun r = RunTool({"demod", "-q", "--no-auto", "in.wav", "--", "-out.wav"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadSound(Path("-out.wav")).info.channels, 4);
  const ToolRun both = RunTool({"demod", "-q", "--no-auto", "--", "in.wav", "-two.wav"});
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_TRUE(std::filesystem::exists(Path("-two.wav")));
  // Leaves the scratch folder, so that later tests do not run with a working directory that may be
  // gone. The run checks above use EXPECT, which does not return early, so a failure there still
  // reaches this line.
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace quadrion::cli::testing
