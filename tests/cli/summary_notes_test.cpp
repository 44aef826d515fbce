// SPDX-License-Identifier: GPL-2.0-or-later
// What the demod summary says of a run whose result the numbers alone would
// not explain: the gate off, samples that were not numbers, an input of
// silence.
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
    SF_INFO info{};
    info.samplerate = 96000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < v.size(); ++i) {
      v[i] = silent ? 0.0f : 0.25f * static_cast<float>(std::sin(i / 2 * 2 * M_PI * 1000 / 96000));
    }
    for (int i = 0; i < nans; ++i)
      v[static_cast<size_t>(i) * 7] = std::numeric_limits<float>::quiet_NaN();
    sf_writef_float(f, v.data(), frames);
    sf_close(f);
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

}  // namespace
}  // namespace quadrion::cli::testing
