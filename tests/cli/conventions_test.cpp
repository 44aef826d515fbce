// SPDX-License-Identifier: GPL-2.0-or-later
// What every command shares: help with examples and exit statuses, a quiet
// mode that leaves only errors, and the nearest name for a mistyped one.
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class ConventionsTest : public ScratchTest {};

TEST_F(ConventionsTest, EachCommandsHelpEndsWithExamplesAndExitStatuses) {
  for (const char* command : {"demod", "synth", "measure", "calibrate"}) {
    SCOPED_TRACE(command);
    const ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.code, 0);
    const size_t examples = run.out.find("Examples:\n  quadrion-cli " + std::string(command));
    EXPECT_NE(examples, std::string::npos) << run.out;
    EXPECT_GT(run.out.find("Exit status: 0 done; 1 failed"), examples) << run.out;
  }
}

TEST_F(ConventionsTest, AMistypedCommandOrOptionNamesTheNearestOne) {
  const struct {
    std::vector<std::string> args;
    std::string hint;  // empty: nothing is near enough
  } cases[] = {
      {{"demdo", "a.wav", "b.wav"}, "did you mean 'demod' for 'demdo'"},
      {{"mesure"}, "did you mean 'measure'"},
      {{"synth", "s.wav", "--rtae", "192000"}, "did you mean '--rate' for '--rtae'"},
      {{"demod", "a.wav", "b.wav", "--quite"}, "did you mean '--quiet'"},
      {{"demod", "a.wav", "b.wav", "--frobnicate"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, 2);
    if (c.hint.empty()) {
      EXPECT_EQ(run.err.find("did you mean"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.hint), std::string::npos) << run.err;
    }
  }
}

TEST_F(ConventionsTest, AUsageErrorNamesItsCommand) {
  const struct {
    std::vector<std::string> args;
    std::string start;  // the message begins so
    std::string names;  // and names this
  } cases[] = {
      {{"analyze"}, "quadrion-cli analyze: ", "INPUT"},
      {{"synth"}, "quadrion-cli synth: ", "OUTPUT"},
      {{"measure", "--level", "x"}, "quadrion-cli measure: ", "--level"},
      {{"demod", "a.wav", "b.wav", "--gate", "maybe"}, "quadrion-cli demod: ", "--gate"},
      {{"--frobnicate"}, "quadrion-cli: ", "--frobnicate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.err.starts_with(c.start)) << run.err;
    EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
  }
}

// -q hides the progress, the notes and the summary, never a warning that
// something is wrong with the result.
TEST_F(ConventionsTest, QuietLeavesOnlyWarningsAndErrors) {
  const std::string in = Path("in.wav"), out = Path("out.flac");
  ToolRun run = RunTool({"synth", in, "-q", "--seconds", "0.3", "--tone", "lf:1000:-10"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out + run.err, "");
  std::filesystem::copy_file(in, Path("cut.wav"));
  std::filesystem::resize_file(Path("cut.wav"), std::filesystem::file_size(in) - 6000);
  struct Case {
    std::vector<std::string> options;
    std::string err;  // the start of standard error; empty for none
  };
  const std::vector<Case> cases = {
      // The default measurement and its notes.
      {{}, ""},
      // The right side is silent: a note that it keeps its sum delay.
      {{"--align"}, ""},
      {{"--no-auto"}, "warning: --no-auto without --sep-left and --sep-right: separation 0"},
      {{"--no-auto", "--sep-left", "0", "--sep-right", "0"}, ""},
      {{"--threshold", "5"},
       "warning: separation left and right stay 0 (not given): front and rear get the same "
       "difference signal"},
      {{"--sep-left", "12"}, "warning: separation right stays 0 (not given)"},
      // A settings file with the threshold alone is warned of as --threshold alone is.
      {{"--settings", "LEV30K"},
       "warning: separation left and right stay 0 (not given, nor in the settings file)"},
      {{"--settings", "LEV30K", "--sep-right", "12"},
       "warning: separation left stays 0 (not given, nor in the settings file)"},
      {{"--settings", "SEPARATIONS"}, ""},
      {{"--no-auto", "--sep-left", "12", "--sep-right", "12", "--pregain", "8"},
       "warning: pre-gain 8 makes "},
      {{"--no-auto", "--sep-left", "12", "--sep-right", "12", "--pregain", "1"}, ""},
      {{"--no-auto", "--sep-left", "12", "--sep-right", "12", "--allow-truncated", "CUT"},
       "warning: " + Path("cut.wav") + " is truncated"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"demod", in, out, "-q"};
    for (const std::string& o : c.options) {
      if (o == "CUT") {
        args[1] = Path("cut.wav");
      } else if (o == "LEV30K" || o == "SEPARATIONS") {
        args.push_back(Path("quadrion.ini"));
        std::ofstream(Path("quadrion.ini"))
            << (o == "LEV30K" ? "[Setting]\nLev30k=5\n" : "[Setting]\nSepLight=9\nSepRight=9\n");
      } else {
        args.push_back(o);
      }
    }
    SCOPED_TRACE(args.back());
    run = RunTool(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_EQ(ReadSound(out).info.channels, 4);
  run = RunTool({"demod", Path("missing.wav"), out, "--quiet"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("missing.wav"), std::string::npos);
}

// Sound without a carrier (a transfer made at 44.1 kHz and converted up):
// demod and analyze say so, also under -q, and claim no measured position;
// the file is still made (exit 0). A carrier 40 dB down is no such case.
TEST_F(ConventionsTest, ATransferWithoutCarrierIsSaidToHaveNone) {
  for (const char* carrierDb : {"-120", "-40"}) {
    SCOPED_TRACE(carrierDb);
    const bool none = std::string(carrierDb) == "-120";
    const std::string in = Path(std::string("in") + carrierDb + ".wav"), out = Path("out.wav");
    ASSERT_EQ(RunTool({"synth", in, "-q", "--seconds", "1.5", "--carrier-db", carrierDb, "--tone",
                       "lf:1000:-6", "--tone", "rf:3000:-6", "--tone", "rr:200:-6"})
                  .code,
              0);
    const std::string warning = "warning: no carrier found in " + in;
    ToolRun run = RunTool({"demod", in, out});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find(warning) != std::string::npos, none) << run.err;
    EXPECT_EQ(run.out.find("carrier seen in") == std::string::npos, none) << run.out;
    EXPECT_EQ(run.out.find("no carrier found, nothing measured: threshold 0, separation left 24, "
                           "right 24, gate off: played as stereo\n") != std::string::npos,
              none)
        << run.out;
    run = RunTool(
        {"demod", in, out, "-q", "--threshold", "5", "--sep-left", "12", "--sep-right", "12"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find(warning) != std::string::npos, none) << run.err;
    run = RunTool({"analyze", in, "-q"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err.find(warning) != std::string::npos, none) << run.err;
    EXPECT_EQ(run.out.find("(as Auto picks)") == std::string::npos, none) << run.out;
    EXPECT_EQ(run.out.find("suggested   nothing: no carrier found\n") != std::string::npos, none)
        << run.out;
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
