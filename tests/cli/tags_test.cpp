// SPDX-License-Identifier: GPL-2.0-or-later
// The transfer's tags reach the result, which also names what made it.
#include "cli_fixture.h"
#include "version.h"

namespace quadrion::cli::testing {
namespace {

class TagsTest : public ScratchTest {};

TEST_F(TagsTest, TagsGoThroughWavAndFlacWithTheSettingsUsed) {
  ASSERT_EQ(RunTool({"synth", Path("plain.wav"), "-q", "--seconds", "0.3"}).code, 0);
  const std::vector<int32_t> words = ReadSound(Path("plain.wav")).words;
  const std::pair<int, const char*> tags[] = {{SF_STR_TITLE, "Side A"},
                                              {SF_STR_ARTIST, "A Band"},
                                              {SF_STR_ALBUM, "Quadraphonic"},
                                              {SF_STR_DATE, "1973"},
                                              {SF_STR_COMMENT, "line-contact stylus"},
                                              {SF_STR_TRACKNUMBER, "2"},
                                              {SF_STR_GENRE, "Rock"}};
  for (const auto& [in, out, format] : {std::tuple{"in.wav", "out.flac", SF_FORMAT_WAV},
                                        std::tuple{"in.flac", "out.wav", SF_FORMAT_FLAC}}) {
    SCOPED_TRACE(in);
    WriteTransferWith(Path(in), format | SF_FORMAT_PCM_24, [&](SNDFILE* f) {
      for (const auto& [id, text] : tags) sf_set_string(f, id, text);
      sf_writef_int(f, words.data(), static_cast<sf_count_t>(words.size() / 2));
    });
    const ToolRun run = RunTool({"demod", Path(in), Path(out), "--sep-left", "9", "-q"});
    ASSERT_EQ(run.code, 0) << run.err;
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(out).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    for (const auto& [id, text] : tags) {
      const char* got = sf_get_string(f, id);
      EXPECT_STREQ(got ? got : "", text) << "tag " << id;
    }
    const char* software = sf_get_string(f, SF_STR_SOFTWARE);
    EXPECT_NE(std::string(software ? software : "")
                  .find(std::string("quadrion-cli ") + kVersion +
                        " demod: threshold 0, pre-gain 0, separation left 9, right 0"),
              std::string::npos)
        << (software ? software : "(none)");
    sf_close(f);
  }
}

// WAV INFO and CUE sheets carry text in no stated encoding, often Latin-1; a
// FLAC comment must be UTF-8. Text that is not UTF-8 is read as Latin-1 (with
// the Windows letters in 0x80 to 0x9F); UTF-8 goes through as it is.
TEST_F(TagsTest, TextThatIsNotUtf8BecomesUtf8InFlac) {
  ASSERT_EQ(RunTool({"synth", Path("plain.wav"), "-q", "--seconds", "0.3"}).code, 0);
  const std::vector<int32_t> words = ReadSound(Path("plain.wav")).words;
  const std::tuple<int, const char*, const char*> tags[] = {
      {SF_STR_TITLE, "Caf\xC3\xA9 (UTF-8)", "Caf\xC3\xA9 (UTF-8)"},
      {SF_STR_ARTIST, "Bj\xF6rk", "Bj\xC3\xB6rk"},
      {SF_STR_ALBUM, "\x93Quad\x94 \x80", "\xE2\x80\x9CQuad\xE2\x80\x9D \xE2\x82\xAC"},
      {SF_STR_COMMENT, "\xEF\xBF\xBE", "\xC3\xAF\xC2\xBF\xC2\xBE"}};  // U+FFFE, refused by FLAC
  WriteTransferWith(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, [&](SNDFILE* f) {
    for (const auto& [id, text, utf8] : tags) sf_set_string(f, id, text);
    sf_writef_int(f, words.data(), static_cast<sf_count_t>(words.size() / 2));
  });
  // In a child: the fault this guards against ended the process.
  const int code = RunInChild([&] {
    return RunTool({"demod", Path("in.wav"), Path("out.flac"), "--no-auto", "-q"}).code;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Listing(), (std::set<std::string>{"plain.wav", "in.wav", "out.flac"}));
  SF_INFO info{};
  SNDFILE* f = sf_open(Path("out.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  for (const auto& [id, text, utf8] : tags) {
    const char* got = sf_get_string(f, id);
    EXPECT_STREQ(got ? got : "", utf8) << "tag " << id;
  }
  sf_close(f);
}

}  // namespace
}  // namespace quadrion::cli::testing
