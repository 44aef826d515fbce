// SPDX-License-Identifier: GPL-2.0-or-later
// Whatever goes wrong while the outputs are made, the user is told, and every
// file that stood there before the run is either replaced whole by a checked
// result or left exactly as it was: nodes that are not regular files, links,
// modes, long names, a full disk, a second output that fails, signals and a
// standard output that cannot be written.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <memory>
#include <thread>

#include "cli/cli_error.h"
#include "cli/interrupt.h"
#include "cli_fixture.h"
#include "io/temp_file.h"

namespace quadrion::cli::testing {
namespace {

class OutputsTest : public ScratchTest {
 protected:
  void WriteInput(const std::string& name, int32_t frames) {
    std::vector<int32_t> words(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = static_cast<int32_t>(i * 2654435761u) & ~0xFF;
    }
    WriteSound(Path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, words);
  }
  bool HasTemporaryFile() const {
    for (const std::string& n : Listing()) {
      if (n.find(".part-") != std::string::npos) return true;
    }
    return false;
  }
};

// Under a file size limit with SIGXFSZ ignored, as on a nearly full disk:
// writes fail with EFBIG.
int RunLimited(const std::vector<std::string>& args, rlim_t bytes) {
  return RunInChild([&] {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    return RunTool(args).code;
  });
}

TEST_F(OutputsTest, NodesThatAreNotRegularFilesAreRefusedBeforeAnyWork) {
  WriteInput("good.wav", 1000);
  ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("fifo.svg").c_str(), 0600), 0);
  std::vector<std::pair<std::string, std::string>> nodes = {{"fifo", "FIFO"}};
  // A device node of our own (the null device's numbers): only root may make one.
  if (mknod(Path("dev.wav").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 &&
      mknod(Path("dev.svg").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    nodes.emplace_back("dev", "device");
  } else {
    std::cout << "[  NOTE    ] no device node case: mknod is not permitted here\n";
  }
  const auto before = Listing();
  for (const auto& [node, kind] : nodes) {
    const std::string n = Path(node + ".wav");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"demod", Path("good.wav"), n},
             {"demod", Path("good.wav"), Path("out.wav"), "--log", n},
             {"synth", n, "--seconds", "0.1"},
             {"measure", "--freqs", "1000", "--csv", n},
             {"measure", "--freqs", "1000", "--plot", Path(node + ".svg")}}) {
      SCOPED_TRACE(args[0] + " " + args[args.size() - 2] + " " + node);
      const ToolRun run = RunTool(args);
      EXPECT_EQ(run.code, 2);
      EXPECT_NE(run.err.find(kind), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;  // refused before any work
      EXPECT_EQ(Listing(), before);
    }
  }
  struct stat st {};
  ASSERT_EQ(lstat(Path("fifo.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (nodes.size() > 1) {
    ASSERT_EQ(lstat(Path("dev.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// A name the final rename could not make is refused before any work, not
// found after the whole run.
TEST_F(OutputsTest, NamesTooLongForTheFileSystemAreRefusedBeforeAnyWork) {
  WriteInput("good.wav", 1000);
  std::ofstream(Path("out.wav")) << "an earlier result";
  const auto before = Listing();
  std::string deep;
  while (deep.size() < PATH_MAX) deep += "./";
  const struct {
    std::string path;
    const char* words;
  } cases[] = {
      {Path(std::string(300, 'n') + ".wav"), "has a name of 304 bytes"},
      {Path(deep + "out.wav"), "bytes; the system takes"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"demod", Path("good.wav"), c.path, "--no-auto"},
             {"demod", Path("good.wav"), Path("out.wav"), "--log", c.path},
             {"synth", c.path, "--seconds", "0.1"}}) {
      SCOPED_TRACE(args[0] + " " + c.words);
      const ToolRun run = RunTool(args);
      EXPECT_EQ(run.code, 2);
      EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;
      EXPECT_EQ(Listing(), before);
    }
  }
  EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
}

TEST_F(OutputsTest, AReplacedOutputKeepsItsModeAndLinksStayLinks) {
  std::ofstream(Path("private.wav")) << "old";
  ASSERT_EQ(chmod(Path("private.wav").c_str(), 0640), 0);
  std::ofstream(Path("target.wav")) << "old";
  ASSERT_EQ(symlink("target.wav", Path("link.wav").c_str()), 0);
  ASSERT_EQ(symlink("later.wav", Path("dangling.wav").c_str()), 0);
  // 255 bytes, the longest name: the temporary name must still fit.
  const std::string longName = std::string(251, 'n') + ".wav";
  for (const std::string name : {"private.wav", "link.wav", "dangling.wav", longName.c_str()}) {
    SCOPED_TRACE(name.substr(0, 20));
    const ToolRun run = RunTool({"synth", Path(name), "--seconds", "0.05"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadSound(Path(name)).info.frames, 4800);
  }
  struct stat st {};
  ASSERT_EQ(stat(Path("private.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  for (const char* link : {"link.wav", "dangling.wav"}) {
    ASSERT_EQ(lstat(Path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(ReadSound(Path("target.wav")).info.frames, 4800);
  EXPECT_EQ(ReadSound(Path("later.wav")).info.frames, 4800);
  EXPECT_FALSE(HasTemporaryFile());
}

TEST_F(OutputsTest, AFullDiskLeavesEveryExistingFileAsItWas) {
  // FLAC: the encoder's last block only goes out when the file is closed, and
  // libsndfile's close does not report its failure; one byte short must fail.
  const std::vector<std::string> synthArgs = {"--seconds", "1", "--noise-db", "-6", "--quiet"};
  auto synth = [&](const std::string& name) {
    std::vector<std::string> args = {"synth", Path(name)};
    args.insert(args.end(), synthArgs.begin(), synthArgs.end());
    return args;
  };
  ASSERT_EQ(RunTool(synth("whole.flac")).code, 0);
  const auto flacBytes = static_cast<rlim_t>(std::filesystem::file_size(Path("whole.flac")));
  std::ofstream(Path("s.flac")) << "an earlier result";
  EXPECT_EQ(RunLimited(synth("s.flac"), flacBytes - 1), 1);
  EXPECT_EQ(FileText(Path("s.flac")), "an earlier result");

  // The log is far longer than the sound: the sound completes, the log fails,
  // and the sound must not replace the old OUTPUT then.
  WriteInput("good.wav", 48000);
  std::ofstream(Path("out.wav")) << "an earlier result";
  EXPECT_EQ(RunLimited({"demod", Path("good.wav"), Path("out.wav"), "--log", Path("log.csv")},
                       48000 * 12 + 4096),
            1);
  EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
  EXPECT_EQ(Listing(), (std::set<std::string>{"whole.flac", "s.flac", "good.wav", "out.wav"}));
}

TEST_F(OutputsTest, MeasureWritesBothFilesOrNeither) {
  std::ofstream(Path("m.svg")) << "an earlier result";
  struct Case {
    std::string csv, plot;
    int code;
  };
  const Case cases[] = {
      {"m.svg", "m.svg", 2},
      {"m.svg", "./m.svg", 2},
      {"new.svg", "./new.svg", 2},
      {"m.svg", "no/such/folder/p.svg", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv + " " + c.plot);
    const ToolRun run =
        RunTool({"measure", "--freqs", "1000", "--csv", Path(c.csv), "--plot", Path(c.plot)});
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(FileText(Path("m.svg")), "an earlier result");
    EXPECT_EQ(Listing(), std::set<std::string>{"m.svg"});
  }
}

// The plots are SVG: a name that says another format is refused before any
// work, whatever the case of its ending.
TEST_F(OutputsTest, APlotNamedForAnotherFormatIsRefused) {
  WriteInput("good.wav", 1000);
  const auto before = Listing();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"analyze", Path("good.wav"), "--plot", Path("p.png")},
           {"analyze", Path("good.wav"), "--plot", Path("svg")},
           {"measure", "--freqs", "1000", "--plot", Path("p.svg.pdf")}}) {
    SCOPED_TRACE(args.back());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("does not end in .svg: the plot is written as SVG only"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(), before);
  }
  EXPECT_EQ(RunTool({"measure", "--freqs", "1000", "--plot", Path("P.SVG")}).code, 0);
  EXPECT_NE(FileText(Path("P.SVG")).find("<svg"), std::string::npos);
}

// The signal arrives while the run waits on a FIFO: first while the input is
// still opening (no writer yet), then mid-run with the output's temporary
// file open. It is sent until the child ends, so that one landing just
// before the blocking call is not lost.
TEST_F(OutputsTest, SignalsEndTheRunWithTheirStatusAndLeaveNothing) {
  WriteInput("good.wav", 48000);
  const std::string sound = FileText(Path("good.wav"));
  ASSERT_EQ(mkfifo(Path("in.wav").c_str(), 0600), 0);
  std::ofstream(Path("out.wav")) << "an earlier result";
  const auto before = Listing();
  struct Case {
    int signal;
    size_t bytesFed;  // 0: no writer at all
  };
  for (const Case c : {Case{SIGINT, 0}, Case{SIGHUP, sound.size() / 2}}) {
    SCOPED_TRACE(c.signal);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      ClearInterrupt();
      signal(c.signal, SIG_DFL);  // whoever runs the tests may ignore it (nohup)
      InstallInterruptHandler();
      close(ready[1]);  // the handler is in place
      _exit(RunTool({"demod", Path("in.wav"), Path("out.wav"), "--no-auto", "--quiet"}).code);
    }
    ASSERT_GT(pid, 0);
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 0);
    close(ready[0]);
    int status = 0;
    int fifo = -1;
    if (c.bytesFed > 0) {
      fifo = open(Path("in.wav").c_str(), O_WRONLY);
      ASSERT_GE(fifo, 0);
      ASSERT_EQ(write(fifo, sound.data(), c.bytesFed), static_cast<ssize_t>(c.bytesFed));
      for (int i = 0; i < 500 && !HasTemporaryFile(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(HasTemporaryFile());
    }
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      kill(pid, c.signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // libsndfile restarts a read that a signal breaks: the run sees the
      // signal when its writer stops.
      if (fifo >= 0) close(fifo);
      fifo = -1;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
  }
}

// A fault in a library (an abort, a bad access) ends the process without
// destructors: the temporary files are removed on the way out all the same,
// and the process still dies of its signal.
TEST_F(OutputsTest, AFaultLeavesNoTemporaryFile) {
  std::ofstream(Path("out.wav")) << "an earlier result";
  for (const int fault : {SIGABRT, SIGSEGV}) {
    SCOPED_TRACE(fault);
    const int code = RunInChild([&] {
      signal(fault, SIG_DFL);  // not a sanitizer's report, which exits 1
      RemoveTempFilesOnFault();
      TempFile first(Path("out.wav"));
      TempFile second(Path("track.flac"));
      first.Write("partial");
      raise(fault);
      return 0;
    });
    EXPECT_EQ(code, 128 + fault);
    EXPECT_EQ(Listing(), (std::set<std::string>{"out.wav"}));
    EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
  }
}

// For `measure` standard output is the whole result.
TEST_F(OutputsTest, AFailedWriteToStandardOutputIsAFailure) {
  class Full : public std::streambuf {
    int overflow(int) override { return traits_type::eof(); }
    int sync() override { return -1; }
  } full;
  std::ostream out(&full);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"measure", "--freqs", "1000"}, {"--help"}}) {
    std::ostringstream err;
    EXPECT_EQ(RunCli(args, out, err, false), 1) << args[0];
    EXPECT_NE(err.str().find("standard output"), std::string::npos) << err.str();
    out.clear();
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
