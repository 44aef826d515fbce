// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output that fails (a full device, a reader that has gone): what
// was printed before the results replace any file is checked first, so that
// nothing is installed; a failure after they stand says that they do.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "cli/interrupt.h"
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class StandardOutputTest : public ScratchTest {};

struct Outcome {
  int code = -1;
  std::string err;
};

// The tool in a child whose standard output is `out` ("full": /dev/full;
// "gone": a pipe whose reader has closed) and whose standard error is kept.
Outcome RunWithOutput(const std::vector<std::string>& args, const std::string& out,
                      const std::string& errPath) {
  Outcome o;
  o.code = RunInChild([&] {
    int fd = -1;
    if (out == "full") {
      fd = open("/dev/full", O_WRONLY);
    } else {
      int p[2];
      if (pipe(p) != 0) return 99;
      close(p[0]);
      fd = p[1];
    }
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || errFd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
      return 99;
    ClearInterrupt();
    signal(SIGPIPE, SIG_DFL);
    InstallInterruptHandler();
    std::vector<std::string> all = args;
    const int code = RunCli(all, std::cout, std::cerr, false);
    std::cout.clear();
    std::cerr.flush();
    return code;
  });
  o.err = FileText(errPath);
  return o;
}

TEST_F(StandardOutputTest, NothingIsInstalledUnlessWhatCameBeforeWasPrinted) {
  ASSERT_EQ(RunTool({"synth", Path("in.wav"), "-q", "--seconds", "0.5"}).code, 0);
  const std::string in = Path("in.wav");
  struct Case {
    std::vector<std::string> args;
    std::string output;  // the file the run makes
    std::string out;     // "full" or "gone"
    int code;
    bool installed;
  };
  const Case cases[] = {
      // The measurement's line comes before the result: nothing is installed.
      {{"demod", in, Path("auto.wav")}, "auto.wav", "full", 1, false},
      {{"demod", in, Path("auto.wav")}, "auto.wav", "gone", 141, false},
      {{"analyze", in, "--csv", Path("a.csv")}, "a.csv", "full", 1, false},
      {{"measure", "--freqs", "1000", "--csv", Path("m.csv")}, "m.csv", "gone", 141, false},
      // Nothing printed before the result: the summary fails after it stands.
      {{"demod", in, Path("plain.wav"), "--no-auto"}, "plain.wav", "full", 1, true},
      {{"demod", in, Path("plain.wav"), "--no-auto"}, "plain.wav", "gone", 141, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.output + " " + c.out);
    std::filesystem::remove(Path(c.output));
    const Outcome o = RunWithOutput(c.args, c.out, Path("err.txt"));
    EXPECT_EQ(o.code, c.code) << o.err;
    // A signal that breaks the write is the news; either way the message says what stands.
    EXPECT_TRUE(o.err.find("cannot write to standard output") != std::string::npos ||
                o.err.find("interrupted by SIGPIPE; no output written") != std::string::npos)
        << o.err;
    EXPECT_EQ(std::filesystem::exists(Path(c.output)), c.installed);
    EXPECT_EQ(o.err.find(c.output + " is written all the same") != std::string::npos, c.installed)
        << o.err;
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
