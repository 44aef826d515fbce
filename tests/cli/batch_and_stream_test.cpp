// SPDX-License-Identifier: GPL-2.0-or-later
// Several inputs in one run, a transfer on standard input, and a truncated
// input demodulated as far as it goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "cli/interrupt.h"
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class BatchAndStreamTest : public ScratchTest {
 protected:
  void Synth(const std::string& name, double seconds) {
    const ToolRun run = RunTool({"synth", Path(name), "-q", "--seconds", std::to_string(seconds),
                                 "--tone", "lf:1000:-10", "--tone", "rr:700:-12"});
    ASSERT_EQ(run.code, 0) << run.err;
  }
};

TEST_F(BatchAndStreamTest, ABatchGoesOnPastABadInputAndFailsAtTheEnd) {
  Synth("a.wav", 0.5);
  Synth("b.flac", 0.6);
  std::ofstream(Path("bad.wav")) << "not a sound file";
  const ToolRun run = RunTool({"demod", Path("a.wav"), Path("bad.wav"), Path("b.flac"),
                               "--output-dir", Path("quad"), "--format", "wav", "--no-auto"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("bad.wav"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 of 3 inputs failed"), std::string::npos) << run.err;
  EXPECT_EQ(ReadSound(Path("quad/a.wav")).info.frames, 48000);
  EXPECT_EQ(ReadSound(Path("quad/b.wav")).info.frames, 57600);
  EXPECT_FALSE(std::filesystem::exists(Path("quad/bad.wav")));
  // The same name twice would write one file twice: refused before any work.
  std::filesystem::create_directory(Path("other"));
  std::filesystem::copy_file(Path("a.wav"), Path("other/a.wav"));
  const ToolRun twice =
      RunTool({"demod", Path("a.wav"), Path("other/a.wav"), "--output-dir", Path("q2")});
  EXPECT_EQ(twice.code, 2);
  EXPECT_FALSE(std::filesystem::exists(Path("q2")));
  // Every input failing leaves no folder of the run behind.
  std::filesystem::copy_file(Path("bad.wav"), Path("bad2.wav"));
  const ToolRun allBad = RunTool(
      {"demod", Path("bad.wav"), Path("bad2.wav"), "--output-dir", Path("q3"), "--no-auto"});
  EXPECT_EQ(allBad.code, 1) << allBad.err;
  EXPECT_FALSE(std::filesystem::exists(Path("q3")));
}

// An input that is, through a link of either kind, the output of an input
// before it would be overwritten before it is read: refused before any work.
TEST_F(BatchAndStreamTest, AnInputThatIsAnotherInputsOutputIsRefusedBeforeAnyWork) {
  Synth("a.wav", 0.3);
  std::filesystem::create_directory(Path("quad"));
  Synth("quad/a.flac", 0.2);  // the only copy of another transfer
  const std::string only = FileText(Path("quad/a.flac"));
  ASSERT_EQ(symlink(Path("quad/a.flac").c_str(), Path("soft.flac").c_str()), 0);
  ASSERT_EQ(link(Path("quad/a.flac").c_str(), Path("hard.flac").c_str()), 0);
  for (const char* other : {"soft.flac", "hard.flac"}) {
    SCOPED_TRACE(other);
    const ToolRun run =
        RunTool({"demod", Path("a.wav"), Path(other), "--output-dir", Path("quad"), "--no-auto"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is the INPUT " + Path(other)), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(FileText(Path("quad/a.flac")), only);
  }
}

// A signal ends a batch; the message says which outputs were kept.
TEST_F(BatchAndStreamTest, AnInterruptedBatchSaysWhatItKept) {
  Synth("a.wav", 0.3);
  ASSERT_EQ(mkfifo(Path("b.wav").c_str(), 0600), 0);  // no writer: the run waits on it
  const pid_t pid = fork();
  if (pid == 0) {
    ClearInterrupt();
    signal(SIGINT, SIG_DFL);
    InstallInterruptHandler();
    const ToolRun run =
        RunTool({"demod", Path("a.wav"), Path("b.wav"), "--output-dir", Path("quad"), "--no-auto"});
    std::ofstream(Path("err.txt")) << run.err;
    _exit(run.code);
  }
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 1000 && !std::filesystem::exists(Path("quad/a.flac")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string err = FileText(Path("err.txt"));
  // Each line true of the batch: nothing was written for the input it stopped at.
  EXPECT_NE(err.find("\nquadrion-cli demod: interrupted by SIGINT; no output written for " +
                     Path("b.wav") + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("stopped at " + Path("b.wav") +
                     "; the outputs of the inputs before it were kept: " + Path("quad/a.flac")),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadSound(Path("quad/a.flac")).info.frames, 28800);
}

// Inputs side by side give the files and the texts of one input at a time:
// each summary whole, in input order.
TEST_F(BatchAndStreamTest, InputsSideBySideGiveWhatOneAtATimeGives) {
  Synth("a.wav", 0.7);
  Synth("b.wav", 0.3);
  Synth("c.wav", 0.5);
  std::ofstream(Path("bad.wav")) << "not a sound file";
  const auto run = [&](const std::string& jobs, const std::string& dir) {
    ToolRun r = RunTool({"demod", Path("a.wav"), Path("bad.wav"), Path("b.wav"), Path("c.wav"),
                         "--output-dir", Path(dir), "--format", "wav", "--auto-seconds", "0.25",
                         "--jobs", jobs});
    // The same but for the folder and the speed.
    for (std::string* text : {&r.out, &r.err}) {
      for (size_t at; (at = text->find(Path(dir))) != std::string::npos;)
        text->replace(at, Path(dir).size(), "DIR");
      for (size_t at; (at = text->find("  speed ")) != std::string::npos;)
        text->erase(at, text->find('\n', at) + 1 - at);
    }
    return r;
  };
  const ToolRun one = run("1", "one"), four = run("4", "four");
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(four.code, one.code);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  EXPECT_LT(one.out.find("a.wav -> "), one.out.find("b.wav -> "));
  EXPECT_LT(one.out.find("b.wav -> "), one.out.find("c.wav -> "));
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileText(Path(std::string("four/") + name)),
              FileText(Path(std::string("one/") + name)));
  }
}

// One signal ends every run of a batch, those that wait on a FIFO too,
// whichever thread it reached.
TEST_F(BatchAndStreamTest, OneSignalEndsEveryRunThoughTheyWaitOnFifos) {
  ASSERT_EQ(mkfifo(Path("a.wav").c_str(), 0600), 0);  // no writers: the runs wait on them
  ASSERT_EQ(mkfifo(Path("b.wav").c_str(), 0600), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ClearInterrupt();
    signal(SIGINT, SIG_DFL);
    InstallInterruptHandler();
    const ToolRun run = RunTool({"demod", Path("a.wav"), Path("b.wav"), "--output-dir",
                                 Path("quad"), "--no-auto", "--jobs", "2"});
    _exit(run.code);
  }
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both runs waiting
  kill(pid, SIGINT);
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "a run still waits 20 s after the signal";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

// Standard input is a pipe: no seek, so the measurement keeps the stream's
// start in memory. The result equals that of the same bytes as a file.
TEST_F(BatchAndStreamTest, AStreamOnStandardInputGivesWhatTheFileGives) {
  Synth("in.wav", 1.5);
  // A steady signal: the start of the stream and the middle of the file give one measure.
  ASSERT_EQ(
      RunTool({"demod", Path("in.wav"), Path("file.flac"), "--auto-seconds", "0.5", "-q"}).code, 0);
  for (const std::string container : {"wav", "flac"}) {
    SCOPED_TRACE(container);
    const std::string in = Path("in." + container);
    if (container == "flac") {
      WriteSound(in, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000, ReadSound(Path("in.wav")).words);
    }
    const std::string bytes = FileText(in);
    const std::string outPath = Path("stream-" + container + ".flac");
    const int code = RunWithStdin(bytes, [&] {
      const ToolRun run = RunTool({"demod", "-", outPath, "--auto-seconds", "0.5"});
      const bool said =
          run.out.find("from the start of the stream, kept in memory") != std::string::npos;
      return run.code != 0 ? run.code : said ? 0 : 98;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadSound(outPath).words, ReadSound(Path("file.flac")).words);
  }
}

// A recorder that streams writes 0xFFFFFFFF as the data size: "until the
// end". On standard input as in a file, the stream is read to its end.
TEST_F(BatchAndStreamTest, AStreamedWavOfUnstatedSizeIsReadToItsEnd) {
  Synth("in.wav", 0.6);
  std::string bytes = FileText(Path("in.wav"));
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  bytes.replace(data + 4, 4, "\xFF\xFF\xFF\xFF");
  bytes.replace(4, 4, "\xFF\xFF\xFF\xFF");
  std::ofstream(Path("streamed.wav"), std::ios::binary) << bytes;
  const ToolRun file =
      RunTool({"demod", Path("streamed.wav"), Path("file.wav"), "--no-auto", "-q"});
  ASSERT_EQ(file.code, 0) << file.err;
  const int code = RunWithStdin(bytes, [&] {
    const ToolRun run = RunTool({"demod", "-", Path("stream.wav"), "--no-auto", "-q"});
    std::ofstream(Path("stream.txt")) << run.err;
    return run.code;
  });
  EXPECT_EQ(code, 0) << FileText(Path("stream.txt"));
  EXPECT_EQ(ReadSound(Path("stream.wav")).info.frames, 57600);
  EXPECT_EQ(ReadSound(Path("stream.wav")).words, ReadSound(Path("file.wav")).words);
}

TEST_F(BatchAndStreamTest, ATruncatedInputIsDemodulatedAsFarAsItGoesWhenAllowed) {
  Synth("in.wav", 1.0);
  const std::string cut = Path("cut.wav");
  std::filesystem::copy_file(Path("in.wav"), cut);
  // The 44-byte header and 30000 whole frames.
  std::filesystem::resize_file(cut, 44 + 6 * 30000 + 3);
  EXPECT_EQ(RunTool({"demod", cut, Path("out.wav")}).code, 1);
  const ToolRun run = RunTool({"demod", cut, Path("out.wav"), "--allow-truncated", "--no-auto"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("warning: " + cut +
                         " is truncated: its header announces 96000 frames; "
                         "the 30000 present"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadSound(Path("out.wav")).info.frames, 30000);
}

}  // namespace
}  // namespace quadrion::cli::testing
