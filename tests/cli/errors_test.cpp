// SPDX-License-Identifier: GPL-2.0-or-later
// Bad input, bad options and an interrupt each give a clear message and the
// right exit status, and leave no output, no temporary file and any existing
// OUTPUT as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <utility>

#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/interrupt.h"
#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

// Runs demod through RunTool on files and options that are wrong in a known way, then compares the
// exit code, the error text and the scratch folder. WriteInput makes the sound files, and the
// table test damages some of them by cutting or patching bytes. Its rows share one folder and one
// listing taken after set-up, so anything a row leaves behind also fails the rows after it. The
// other tests cover a pending interrupt, a folder that takes no new files, and a bad_alloc thrown
// inside RunCommand, which needs no files.
class DemodErrorTest : public ScratchTest {
 protected:
  void WriteInput(const std::string& name, int rate, int channels, int32_t frames,
                  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24) {
    std::vector<int32_t> words(static_cast<size_t>(frames) * channels);
    // The product is taken in size_t and the cast keeps its low 32 bits. The mask then clears the
    // lowest 8, so a word holds a 24-bit sample in its upper bits: word 1 is 0x9E3779B1 before the
    // mask and 0x9E377900 after it.
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = static_cast<int32_t>(i * 2654435761u) & ~0xFF;
    WriteSound(Path(name), format, channels, rate, words);
  }
};

TEST_F(DemodErrorTest, RefusesWithAClearMessageAndLeavesNothingBehind) {
  WriteInput("good.wav", 96000, 2, 30000);
  WriteInput("cd.wav", 44100, 2, 1000);
  WriteInput("dat.flac", 48000, 2, 1000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  WriteInput("mono.wav", 96000, 1, 1000);
  WriteInput("quad.wav", 96000, 4, 1000);
  WriteInput("byte.wav", 96000, 2, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  // Cut short: every container whose header states the length.
  for (const auto& [name, format] :
       std::vector<std::pair<std::string, int>>{{"cut.wav", SF_FORMAT_WAV},
                                                {"cut.w64", SF_FORMAT_W64},
                                                {"cut.rf64", SF_FORMAT_RF64},
                                                {"cut.aiff", SF_FORMAT_AIFF}}) {
    WriteInput(name, 96000, 2, 30000, format | SF_FORMAT_PCM_24);
    // A frame is 2 channels of 3 bytes, so 30000 frames take 180000 bytes after the header.
    // Keeping 120000 bytes in total leaves fewer than 20000 frames, while the header still states
    // 30000, the number the cut.wav row looks for.
    ASSERT_EQ(truncate(Path(name).c_str(), 6 * 20000), 0);
  }
  // A recorder that stopped before it wrote the data chunk's size.
  WriteInput("unfinished.wav", 96000, 2, 1000);
  // Only the size field is zeroed; the samples stay. The message must therefore give both sides: 0
  // frames stated, yet 1000 * 6 = 6000 bytes after the header.
  PatchFile(Path("unfinished.wav"), 40, std::string(4, '\0'));
  // Nothing opens the other end of this FIFO, so a run that opened it for writing as its log could
  // block. The row that names it expects a refusal instead.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::ofstream(Path("empty.wav")).close();
  WriteInput("rate0.wav", 96000, 2, 1000);
  PatchFile(Path("rate0.wav"), 24, std::string(4, '\0'));  // the fmt chunk's sample rate
  std::ofstream(Path("garbage.wav")) << "this is not a sound file at all, only text";
  std::ofstream(Path("afile")) << "x";
  // A folder with a sound file's ending: the name alone passes as an OUTPUT, so the refusal has to
  // come from what the node is. The --settings and --log rows use it too.
  std::filesystem::create_directory(Path("folder.wav"));
  std::ofstream(Path("out.wav")) << "an earlier result";
  // A second name for the input. Comparing the path texts would not show that writing to link.wav
  // means writing over good.wav.
  ASSERT_EQ(symlink(Path("good.wav").c_str(), Path("link.wav").c_str()), 0);

  struct Case {
    std::vector<std::string> args;  // names are in the scratch folder
    int code;
    std::vector<std::string> words;        // the message names these
    // Empty by default, so a row gives it only where a wording must not reach the user, such as
    // the library's "SF_INFO".
    std::vector<std::string> absent = {};  // and not these
  };
  // Code 1 rows fail on the input's contents or on a folder that cannot be made; "afile" is a
  // regular file standing where a folder is needed. Code 2 rows are refused for what the command
  // line asks. The "./" rows spell one file in two ways, and fresh.wav does not exist yet, so that
  // clash cannot be found by looking at an existing file.
  const Case cases[] = {
      {{"cd.wav", "out.wav"}, 1, {"cd.wav", "44100 Hz", "below 88200 Hz", "30 kHz carrier"}},
      {{"dat.flac", "out.wav"}, 1, {"dat.flac", "48000 Hz", "below 88200 Hz", "30 kHz carrier"}},
      {{"mono.wav", "out.wav"}, 1, {"mono.wav", "1 channel", "2 channels"}},
      {{"quad.wav", "out.wav"}, 1, {"quad.wav", "4 channels"}},
      {{"byte.wav", "out.wav"}, 1, {"byte.wav", "8-bit"}},
      {{"cut.wav", "out.wav"}, 1, {"cut.wav", "truncated", "30000"}},
      {{"cut.w64", "out.wav"}, 1, {"cut.w64", "truncated"}},
      {{"cut.rf64", "out.wav"}, 1, {"cut.rf64", "truncated"}},
      {{"cut.aiff", "out.wav"}, 1, {"cut.aiff", "truncated"}},
      {{"unfinished.wav", "out.wav"}, 1, {"unfinished.wav", "0 frames", "6000 bytes follow"}},
      {{"garbage.wav", "out.wav"}, 1, {"garbage.wav", "cannot read"}},
      {{"missing.wav", "out.wav"}, 1, {"missing.wav", "cannot read"}},
      {{"empty.wav", "out.wav"}, 1, {"empty.wav", "it is empty (0 bytes)"}, {"Format"}},
      {{"rate0.wav", "out.wav"}, 1, {"rate0.wav", "a sample rate of 0 Hz"}, {"SF_INFO"}},
      {{"good.wav", "no/such/folder/out.wav"}, 1, {"no/such/folder", "cannot create"}},
      {{"good.wav", "afile/out.wav"}, 1, {"afile", "cannot create"}},
      {{"good.wav", "good.wav"}, 2, {"INPUT"}},
      {{"good.wav", "link.wav"}, 2, {"INPUT"}},
      {{"good.wav", "out.mp3"}, 2, {"out.mp3", ".wav", ".flac", ".rf64"}, {".w64"}},
      {{"good.wav", "out.w64"}, 2, {"out.w64", "four channels", ".rf64"}},
      {{"good.wav", "folder.wav"}, 2, {"folder.wav", "folder"}},
      {{"good.wav", "out.wav", "--sep-left", "101"}, 2, {"--sep-left", "101"}},
      {{"good.wav", "out.wav", "--pregain", "9"}, 2, {"--pregain"}},
      {{"good.wav", "out.wav", "--threshold", "-1"}, 2, {"--threshold"}},
      {{"good.wav", "out.wav", "--gate", "maybe"}, 2, {"--gate"}},
      {{"good.wav", "out.wav", "--sum-delay", "201"}, 2, {"--sum-delay"}},
      {{"good.wav", "out.wav", "--sum-delay", "nan"}, 2, {"--sum-delay"}},
      {{"good.wav", "out.wav", "--sum-delay", "inf"}, 2, {"--sum-delay"}},
      {{"good.wav", "out.wav", "--sep-lfet", "5"}, 2, {"did you mean '--sep-left'"}},
      {{"good.wav", "out.wav", "--no-auto", "--auto-seconds", "5"}, 2, {"--no-auto"}},
      {{"good.wav", "out.wav", "--auto", "--auto-seconds", "nan"}, 2, {"--auto-seconds", "nan"}},
      {{"good.wav", "out.wav", "--settings", "none.ini"}, 2, {"none.ini"}},
      {{"good.wav", "out.wav", "--settings", "folder.wav"}, 2, {"folder.wav"}},
      {{"good.wav", "out.wav", "--log", "good.wav"}, 2, {"good.wav"}},
      {{"good.wav", "out.wav", "--log", "folder.wav"}, 2, {"folder.wav", "folder"}},
      {{"good.wav", "out.wav", "--log", "fifo"}, 2, {"fifo", "FIFO"}},
      {{"good.wav", "fresh.wav", "--log", "./fresh.wav"}, 2, {"fresh.wav", "one file"}},
      {{"good.wav", "out.wav", "--log", "./out.wav"}, 2, {"out.wav", "one file"}},
      {{"good.wav"}, 2, {"OUTPUT"}},
  };
  const auto before = Listing();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"demod"};
    std::string command = "demod";
    for (const std::string& a : c.args) {
      // Options, numbers and the three bare words go through unchanged; the rest becomes a path in
      // the scratch folder. "-1" passes by its dash and "101" by its digit, while "./out.wav" is
      // prefixed. A file name in a new row must therefore not start with a dash or a digit.
      args.push_back(a.starts_with("-") || std::isdigit(static_cast<unsigned char>(a[0])) ||
                             a == "maybe" || a == "nan" || a == "inf"
                         ? a
                         : Path(a));
      // The trace keeps the short names, so a failure shows the row as it is written in the table.
      command += " " + a;
    }
    SCOPED_TRACE(command);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, c.code);
    for (const std::string& w : c.words) EXPECT_NE(run.err.find(w), std::string::npos) << run.err;
    for (const std::string& w : c.absent) EXPECT_EQ(run.err.find(w), std::string::npos) << run.err;
    EXPECT_EQ(Listing(), before);
    // The listing holds names only, so an OUTPUT overwritten in place would pass the check above;
    // its text has to be compared as well.
    EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
  }
}

TEST_F(DemodErrorTest, AnInterruptLeavesNoOutputAndKeepsTheOldOne) {
  WriteInput("good.wav", 96000, 2, 3 * 24000);
  std::ofstream(Path("out.wav")) << "an earlier result";
  const auto before = Listing();
  // The request is already pending when the run starts, so the outcome does not depend on timing.
  RequestInterrupt();
  const ToolRun run =
      RunTool({"demod", Path("good.wav"), Path("out.wav"), "--log", Path("log.csv")});
  // Cleared before the checks, so that the request cannot carry over into a later test whatever
  // they find.
  ClearInterrupt();
  // 130 is 128 + 2, the shell's convention for a process ended by SIGINT.
  EXPECT_EQ(run.code, 130);
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
  // Also shows that log.csv was not left behind, since it is not in the earlier listing.
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(FileText(Path("out.wav")), "an earlier result");
}

TEST_F(DemodErrorTest, AnUnwritableFolderIsRefused) {
  WriteInput("good.wav", 96000, 2, 1000);
  // Root writes to any folder of ours whatever its mode; sysfs takes no new
  // files from anybody.
  const bool root = geteuid() == 0;
  const std::string folder = root ? std::string("/sys/kernel") : Path("locked");
  if (!root) {
    // Mode 0555 lets the folder be read and entered but not written, so the is_empty check below
    // can still list it.
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  }
  const ToolRun run = RunTool({"demod", Path("good.wav"), folder + "/quadrion-out.wav"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find(folder), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/quadrion-out.wav"));
  // Only a folder made here starts out empty; /sys/kernel has entries of its own, so for root the
  // check on the one name has to do.
  if (!root) {
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

}  // namespace
}  // namespace quadrion::cli::testing

namespace quadrion::cli::testing {
namespace {

// Memory that runs out (a stream kept for a long --auto-seconds under a
// limit) is named as such, not as std::bad_alloc.
TEST(CommandErrors, MemoryThatRunsOutIsNamed) {
  std::ostringstream out, err;
  // The body throws at once, which stands for an allocation failing at any depth without using up
  // real memory. RunCommand has to catch it and turn it into an exit code.
  EXPECT_EQ(RunCommand("demod", out, err, false, [] { throw std::bad_alloc(); }), kExitFailure);
  // The whole text is compared, so extra wording around the message would fail too.
  EXPECT_EQ(err.str(), "quadrion-cli demod: not enough memory for this run\n");
}

}  // namespace
}  // namespace quadrion::cli::testing
