// SPDX-License-Identifier: GPL-2.0-or-later
// A side demodulated in one pass and cut into tracks: the tracks put together
// are the whole side's result, cut at the marks' frames, with the sheet's tags.
#include <sys/resource.h>

#include <iostream>

#include "cli_fixture.h"
#include "io/utf8_text.h"

namespace quadrion::cli::testing {
namespace {

class TracksTest : public ScratchTest {};

std::string Tag(const std::string& path, int id) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  const char* text = f ? sf_get_string(f, id) : nullptr;
  std::string t = text ? text : "";
  if (f) sf_close(f);
  return t;
}

TEST_F(TracksTest, ACueSheetCutsTheResultAtItsFramesWithItsTags) {
  ASSERT_EQ(RunTool({"synth", Path("side.wav"), "-q", "--seconds", "3", "--tone", "lf:1000:-10",
                     "--tone", "rr:440:-12"})
                .code,
            0);
  ASSERT_EQ(RunTool({"demod", Path("side.wav"), Path("whole.wav"), "-q"}).code, 0);
  // A title's own quotes are kept: the value runs to the line's last quote.
  std::ofstream(Path("side.cue")) << "PERFORMER \"A Band\"\nTITLE \"Quad \"Live\" Album\"\n"
                                     "FILE \"side.wav\" WAVE\n"
                                     "  TRACK 01 AUDIO\n    TITLE \"Opening\"\n"
                                     "    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    TITLE \"Up/Down\"\n"
                                     "    PERFORMER \"Guest\"\n    INDEX 00 00:01:00\n"
                                     "    INDEX 01 00:01:30\n"
                                     "  TRACK 03 AUDIO\n    TITLE \"Closing\"\n"
                                     "    INDEX 01 00:02:37\n";
  const ToolRun run = RunTool({"demod", Path("side.wav"), "--cue", Path("side.cue"), "--output-dir",
                               Path("tracks"), "--format", "wav"});
  ASSERT_EQ(run.code, 0) << run.err;
  const struct {
    const char* name;
    int64_t frames;  // from the INDEX 01 marks, 75 frames a second
    const char* title;
    const char* artist;
  } tracks[] = {{"01 Opening.wav", 96000 + 30 * 1280, "Opening", "A Band"},
                {"02 Up-Down.wav", 96000 + 7 * 1280, "Up/Down", "Guest"},
                {"03 Closing.wav", 288000 - 2 * 96000 - 37 * 1280, "Closing", "A Band"}};
  std::vector<int32_t> joined;
  for (size_t i = 0; i < std::size(tracks); ++i) {
    const std::string path = Path("tracks/") + tracks[i].name;
    SCOPED_TRACE(path);
    const Sound s = ReadSound(path);
    EXPECT_EQ(s.info.frames, tracks[i].frames);
    joined.insert(joined.end(), s.words.begin(), s.words.end());
    EXPECT_EQ(Tag(path, SF_STR_TITLE), tracks[i].title);
    EXPECT_EQ(Tag(path, SF_STR_ARTIST), tracks[i].artist);
    EXPECT_EQ(Tag(path, SF_STR_ALBUM), "Quad \"Live\" Album");
    EXPECT_EQ(Tag(path, SF_STR_TRACKNUMBER), std::to_string(i + 1));
  }
  EXPECT_TRUE(joined == ReadSound(Path("whole.wav")).words) << "the tracks differ from the side";
}

// Each case is refused before the side is demodulated: the Auto measurement,
// which comes first, prints nothing.
TEST_F(TracksTest, SplitMarksThatCannotBeUsedAreRefusedBeforeAnyWork) {
  ASSERT_EQ(RunTool({"synth", Path("side.wav"), "-q", "--seconds", "1"}).code, 0);
  const struct {
    std::vector<std::string> options;
    int code;
    const char* words;
  } cases[] = {
      {{"--split-at", "0.5,0.4", "--output-dir", Path("t")}, 2, "does not come after"},
      {{"--split-at", "0:61", "--output-dir", Path("t")}, 2, "not a time"},
      {{"--split-at", "0.5,", "--output-dir", Path("t")}, 2, "'' is not a time"},
      {{"--split-at", "", "--output-dir", Path("t")}, 2, "give one or more times"},
      {{"--split-at", "1e15", "--output-dir", Path("t")}, 2, "later than any side"},
      {{"--split-at", "0.5"}, 2, "--output-dir"},
      {{"--split-at", "0.25,2", "--output-dir", Path("t")}, 1, "before track 3 starts (2.00 s)"},
      {{"--split-at", "0.5,1", "--output-dir", Path("t")}, 1, "where track 3 starts"},
      {{"--split-at", "0:00:75", "--output-dir", Path("t")}, 2, "not a time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1]);
    std::vector<std::string> args = {"demod", Path("side.wav")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Path("t")));
  }
  // A folder that was there before stays, empty as it was.
  std::filesystem::create_directory(Path("t"));
  EXPECT_EQ(
      RunTool({"demod", Path("side.wav"), "--split-at", "0.5,1", "--output-dir", Path("t")}).code,
      1);
  EXPECT_TRUE(std::filesystem::is_empty(Path("t")));
}

// A stream of unknown length shows its end only when it comes: a track that
// would start there is refused then, with nothing written.
TEST_F(TracksTest, AMarkAtTheEndOfAStreamOfUnknownLengthIsRefused) {
  ASSERT_EQ(RunTool({"synth", Path("side.flac"), "-q", "--seconds", "1"}).code, 0);
  // A FLAC stream whose header leaves the length unknown (0 total samples).
  std::string bytes = FileText(Path("side.flac"));
  ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
  for (int i = 0; i < 4; ++i) bytes[8 + 14 + i] = 0;  // STREAMINFO: total samples, low 32 bits
  bytes[8 + 13] = static_cast<char>(bytes[8 + 13] & 0xF0);
  std::ofstream(Path("stream.flac"), std::ios::binary) << bytes;
  const ToolRun run = RunTool({"demod", Path("stream.flac"), "--no-auto", "--split-at", "0.5,1",
                               "--output-dir", Path("t")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("where track 3 starts (it would be empty)"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("t")));
}

// The sheet is read line by line, and a problem is named with its line, once,
// before any work; nothing is written.
TEST_F(TracksTest, ASheetThatCannotBeUsedIsRefusedWithItsLine) {
  ASSERT_EQ(RunTool({"synth", Path("side.wav"), "-q", "--seconds", "1"}).code, 0);
  const std::string head = "FILE \"side.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  std::string binary(300000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 2654435761u >> 13);
  const struct {
    std::string text;
    const char* words;
  } cases[] = {
      {head + "  TRACK 02 AUDIO\n    INDEX 01 00:61:00\n", "line 5: '00:61:00' is not a time"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 00:00:75\n", "line 5: '00:00:75' is not a time"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 0:0.5\n", "line 5: '0:0.5' is not a time"},
      {head + "BOGUS line\n", "line 4: 'BOGUS' is not a CUE command"},
      {head + "  TRACK 02 AUDIO\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n",
       "line 4: track 2 has no INDEX 01"},
      {head + "  TRACK 01 AUDIO\n    INDEX 01 00:00:30\n", "line 4: track 01 does not come after"},
      {head + "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", "line 4: track 2 does not start after"},
      {head + "FILE \"other.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "names 2 files (\"side.wav\", \"other.wav\") and none"},
      {"REM only a remark\n", "it has no TRACK"},
      {binary, "it is not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::ofstream(Path("bad.cue"), std::ios::binary) << c.text;
    // The input is named otherwise than the sheet's FILE; with one FILE that is no matter.
    std::filesystem::copy_file(Path("side.wav"), Path("input.wav"),
                               std::filesystem::copy_options::overwrite_existing);
    const ToolRun run =
        RunTool({"demod", Path("input.wav"), "--cue", Path("bad.cue"), "--output-dir", Path("t")});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Path("t")));
  }
}

// A sheet of a whole record applied to one side's transfer: only the tracks
// whose INDEX 01 is in the FILE that is the input (a pregap may lie in the
// file before), under the sheet's own numbers; a title too long for a file
// name is cut in the name and kept whole in the tag.
TEST_F(TracksTest, ASheetOfSeveralFilesGivesTheInputsTracksUnderTheirOwnNumbers) {
  ASSERT_EQ(RunTool({"synth", Path("side-b.wav"), "-q", "--seconds", "2"}).code, 0);
  // 300 bytes; the cut at 248 falls inside the two bytes of the accented letter.
  const std::string longTitle = std::string(247, 'x') + "\xC3\xA9" + std::string(51, 'y');
  std::ofstream(Path("record.cue")) << "TITLE \"Quad Album\"\n"
                                       "FILE \"side-a.wav\" WAVE\n"
                                       "  TRACK 01 AUDIO\n    TITLE \"A1\"\n    INDEX 01 00:00:00\n"
                                       "  TRACK 02 AUDIO\n    TITLE \"A2\"\n    INDEX 01 00:01:00\n"
                                       "  TRACK 03 AUDIO\n    TITLE \"B1\"\n    INDEX 00 00:05:00\n"
                                       "FILE \"side-b.wav\" WAVE\n    INDEX 01 00:00:00\n"
                                       "  TRACK 04 AUDIO\n    TITLE \""
                                    << longTitle << "\"\n    INDEX 01 00:01:30\n";
  std::filesystem::create_directory(Path("t"));
  std::ofstream(Path("t/03 B1.wav")) << "an earlier result";
  const ToolRun run = RunTool({"demod", Path("side-b.wav"), "--no-auto", "--cue",
                               Path("record.cue"), "--output-dir", Path("t"), "--format", "wav"});
  ASSERT_EQ(run.code, 0) << run.err;
  // "04 ", the title up to its last whole character within 255 bytes, ".wav".
  const std::string cutName = "04 " + std::string(247, 'x') + ".wav";
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Path("t"))) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"03 B1.wav", cutName}));
  EXPECT_EQ(ReadSound(Path("t/03 B1.wav")).info.frames, 96000 + 30 * 1280);
  EXPECT_EQ(Tag(Path("t/03 B1.wav"), SF_STR_TRACKNUMBER), "3");
  EXPECT_EQ(Tag(Path("t/" + cutName), SF_STR_TRACKNUMBER), "4");
  // A WAV's INFO text in Windows-1252, where it fits (a CSET chunk says so).
  std::string written = longTitle;
  ASSERT_TRUE(io::ToWindows1252(longTitle, written));
  EXPECT_EQ(Tag(Path("t/" + cutName), SF_STR_TITLE), written);
}

// Memory and descriptors do not grow with the number of tracks: only the
// current track's encoder is open, so a side of 150 FLAC tracks runs under a
// limit of 64 open files.
TEST_F(TracksTest, ManyTracksHoldOneEncoderAtATime) {
  ASSERT_EQ(RunTool({"synth", Path("side.wav"), "-q", "--seconds", "1"}).code, 0);
  std::string marks;
  for (int i = 1; i < 150; ++i) marks += (i > 1 ? "," : "") + std::to_string(i * 0.005);
  const int code = RunInChild([&] {
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    const ToolRun run = RunTool({"demod", Path("side.wav"), "--no-auto", "-q", "--split-at", marks,
                                 "--output-dir", Path("t")});
    if (run.code != 0) std::cerr << run.err;
    return run.code;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadSound(Path("t/150 side.flac")).info.frames, 96000 - 149 * 480);
  EXPECT_EQ(ReadSound(Path("t/01 side.flac")).info.frames, 480);
}

}  // namespace
}  // namespace quadrion::cli::testing
