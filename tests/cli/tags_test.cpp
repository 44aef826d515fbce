// The transfer's tags reach the result, which also names what made it.
#include "cli_fixture.h"
#include "version.h"

namespace quadrion::cli::testing {
namespace {

class TagsTest : public ScratchTest {};

TEST_F(TagsTest, TagsGoThroughWavAndFlacWithTheSettingsUsed) {
  ASSERT_EQ(RunTool({"synth", Path("plain.wav"), "-q", "--seconds", "0.3"}).code, 0);
  const std::vector<int32_t> words = ReadSound(Path("plain.wav")).words;
  const std::pair<int, const char*> tags[] = {
      {SF_STR_TITLE, "Side A"}, {SF_STR_ARTIST, "A Band"},          {SF_STR_ALBUM, "Quadraphonic"},
      {SF_STR_DATE, "1973"},    {SF_STR_COMMENT, "line-contact stylus"}, {SF_STR_TRACKNUMBER, "2"},
      {SF_STR_GENRE, "Rock"}};
  for (const auto& [in, out, format] : {std::tuple{"in.wav", "out.flac", SF_FORMAT_WAV},
                                        std::tuple{"in.flac", "out.wav", SF_FORMAT_FLAC}}) {
    SCOPED_TRACE(in);
    SF_INFO info{};
    info.samplerate = 96000;
    info.channels = 2;
    info.format = format | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(Path(in).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    for (const auto& [id, text] : tags) sf_set_string(f, id, text);
    sf_writef_int(f, words.data(), static_cast<sf_count_t>(words.size() / 2));
    sf_close(f);
    const ToolRun run = RunTool({"demod", Path(in), Path(out), "--sep-left", "9", "-q"});
    ASSERT_EQ(run.code, 0) << run.err;
    f = sf_open(Path(out).c_str(), SFM_READ, &info);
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

}  // namespace
}  // namespace quadrion::cli::testing
