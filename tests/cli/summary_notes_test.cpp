// SPDX-License-Identifier: GPL-2.0-or-later
// What the demod summary says of a run whose result the numbers alone would
// not explain: the gate off, samples that were not numbers, an input of
// silence, sound the header leaves out.
#include <cmath>
#include <limits>

#include "cli_fixture.h"

namespace quadrion::cli::testing {
namespace {

class SummaryNotesTest : public ScratchTest {
 protected:
  // A stereo float transfer at 96 kHz: a 1 kHz tone, or silence; `nans`
  // samples (from the first) not a number.
  void WriteFloat(const std::string& name, int frames, bool silent, int nans) {
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < v.size(); ++i) {
      v[i] = silent ? 0.0f : 0.25f * static_cast<float>(std::sin(i / 2 * 2 * M_PI * 1000 / 96000));
    }
    for (int i = 0; i < nans; ++i)
      v[static_cast<size_t>(i) * 7] = std::numeric_limits<float>::quiet_NaN();
    WriteTransferWith(Path(name), SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                      [&](SNDFILE* f) { sf_writef_float(f, v.data(), frames); });
  }
};

TEST_F(SummaryNotesTest, TheSummarySaysWhatTheNumbersWouldNot) {
  struct Case {
    const char* name;
    bool silent;
    int nans;
    std::vector<std::string> options;
    std::string said, unsaid;
  };
  const std::string gate = "  gate         off: no carrier phase is measured";
  const std::string silence = "  input        every sample is 0 (silence)";
  const std::string nan = " samples not a number (NaN) in the float data, read as 0\n";
  const Case cases[] = {
      {"gate off", false, 0, {"--gate", "off", "--no-auto", "--sep-left", "5"}, gate, silence},
      {"gate on", false, 0, {"--no-auto", "--sep-left", "5"}, "gate on", gate},
      {"NaNs, measured first and read again", false, 5, {}, "  input        5" + nan, silence},
      {"NaNs, one pass", false, 3, {"--no-auto"}, "  input        3" + nan, silence},
      {"silence", true, 0, {"--no-auto"}, silence, nan},
      {"silence with the gate off", true, 0, {"--gate", "off"}, gate, nan},
      {"a tone", false, 0, {}, "  used ", silence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFloat("in.wav", 30000, c.silent, c.nans);
    std::vector<std::string> args = {"demod", Path("in.wav"), Path("out.wav")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.unsaid), std::string::npos) << run.out;
  }
}

// Analyze says the same of its input, counted once though it reads it four times.
TEST_F(SummaryNotesTest, AnalyzeNotesWhatReadingTheInputFound) {
  WriteFloat("nan.wav", 30000, false, 4);
  const ToolRun nan = RunTool({"analyze", Path("nan.wav"), "-q"});
  ASSERT_EQ(nan.code, 0) << nan.err;
  EXPECT_NE(nan.out.find("\nnote: 4 samples not a number (NaN) in the float data, read as 0\n"),
            std::string::npos)
      << nan.out;
  WriteFloat("silence.wav", 30000, true, 0);
  const ToolRun silence = RunTool({"analyze", Path("silence.wav"), "-q"});
  ASSERT_EQ(silence.code, 0) << silence.err;
  EXPECT_NE(silence.out.find("\nnote: every sample is 0 (silence)"), std::string::npos)
      << silence.out;
}

// A header that announces fewer frames than the file holds: what follows
// the announced sound is no chunk, and the summary says how much was left.
// Chunks after the sound (a title's LIST) are no such bytes.
TEST_F(SummaryNotesTest, BytesAfterTheAnnouncedSoundAreNoted) {
  std::vector<int32_t> words(2 * 3000);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<int32_t>(static_cast<uint32_t>((i * 40503u) & 0xFFFFFFu) << 8);
  }
  const std::string note =
      " bytes after the sound its header announces, in no chunk, were not read";
  for (const bool shortHeader : {true, false}) {
    SCOPED_TRACE(shortHeader ? "the header announces 1000 frames" : "a title after the sound");
    WriteTransferWith(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, [&](SNDFILE* f) {
      if (!shortHeader) sf_set_string(f, SF_STR_TITLE, "a title");
      sf_writef_int(f, words.data(), 3000);
    });
    if (shortHeader) {
      const std::string bytes = FileText(Path("in.wav"));
      const size_t data = bytes.find("data");
      ASSERT_NE(data, std::string::npos);
      const uint32_t size = 1000 * 6;
      PatchFile(Path("in.wav"), static_cast<long>(data + 4),
                std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8 & 0xFF),
                            static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 24)});
    }
    const ToolRun run = RunTool({"demod", Path("in.wav"), Path("out.wav"), "--no-auto"});
    ASSERT_EQ(run.code, 0) << run.err;
    if (shortHeader) {
      EXPECT_NE(run.out.find("  frames       1000 "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("  input        12000" + note), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out.find(note), std::string::npos) << run.out;
    }
  }
}

// A plain demod says which difference path the transfer supports and uses it;
// on a record of the chain's own format its output is the one it always gave.
TEST_F(SummaryNotesTest, APlainDemodSaysAndUsesTheModelTheTransferSupports) {
  struct Case {
    const char* format;
    const char* says;
    bool documented;
  };
  for (const Case& c :
       {Case{"documented", "difference path documented (transition 800 Hz", true},
        Case{"specified", "difference path specified: the transfer supports it", false}}) {
    SCOPED_TRACE(c.format);
    const std::string in = Path(std::string(c.format) + ".wav");
    ASSERT_EQ(RunTool({"synth", in, "--record-format", c.format, "--band", "lf:1.5:-16", "--band",
                       "lf:1.5:-36", "--band", "rr:1.5:-16", "--band", "rr:1.5:-36"})
                  .code,
              0);
    const ToolRun plain = RunTool({"demod", in, Path("plain.wav")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find(c.says), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find(", documented difference path (transition") != std::string::npos,
              c.documented)
        << plain.out;
    if (c.documented) continue;
    ASSERT_EQ(RunTool({"demod", "-q", in, Path("given.wav"), "--diff-path", "specified"}).code, 0);
    EXPECT_EQ(ReadSound(Path("plain.wav")).words, ReadSound(Path("given.wav")).words);
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
