// SPDX-License-Identifier: GPL-2.0-or-later
// What the options take: an empty file name is a usage error, never the
// option left out.
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class OptionsTest : public ScratchTest {};

TEST_F(OptionsTest, AnEmptyFileNameIsAUsageError) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "0.5"}).code, 0);
  const std::string in = Path("in.wav"), out = Path("out.wav");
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
    for (const std::string& a : args) command += " '" + a + "'";
    SCOPED_TRACE(command);
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("an empty file name"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(), before);
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
