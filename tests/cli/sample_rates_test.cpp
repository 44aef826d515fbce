// SPDX-License-Identifier: GPL-2.0-or-later
// Transfers at other rates than 96 kHz are converted before the chain and come
// out as the 96 kHz one does.
#include "cli_fixture.h"
#include "offline/measure.h"
#include "tests/support/convert_rate.h"

namespace quadrion::cli::testing {
namespace {

class SampleRateTest : public ScratchTest {};

// Levels of the four outputs (front left, front right, rear left, rear right)
// for a 1 kHz tone on LF and one on RR, synthesised at `rate`.
std::array<double, 4> Levels(const std::string& dir, int rate, std::string* summary) {
  const std::string in = dir + "/in.flac", out = dir + "/out.wav";
  const ToolRun synth = RunTool({"synth", in, "--rate", std::to_string(rate), "--seconds", "0.6",
                                 "--tone", "lf:1000:-10", "--tone", "rr:1000:-16"});
  EXPECT_EQ(synth.code, 0) << synth.err;
  EXPECT_EQ(ReadSound(in).info.samplerate, rate);
  const ToolRun demod =
      RunTool({"demod", in, out, "--sep-left", "12", "--sep-right", "12", "--sum-delay", "51"});
  EXPECT_EQ(demod.code, 0) << demod.err;
  *summary = demod.out;
  const Sound s = ReadSound(out);
  EXPECT_EQ(s.info.samplerate, 96000);
  EXPECT_EQ(s.info.frames, 57600);
  std::array<double, 4> level{};
  for (int c = 0; c < 4; ++c) {
    std::vector<double> x;
    for (int64_t n = 24000; n < s.info.frames; ++n) x.push_back(s.words[4 * n + c]);
    level[c] = ToneLevelDb(x, 1000, 2147483648.0);
  }
  return level;
}

TEST_F(SampleRateTest, OtherRatesGiveTheLevelsAndSeparationsOf96kHz) {
  std::string summary;
  const std::array<double, 4> reference = Levels(dir_, 96000, &summary);
  EXPECT_EQ(summary.find("converted"), std::string::npos) << summary;
  for (const int rate : {192000, 88200}) {
    SCOPED_TRACE(rate);
    const std::array<double, 4> level = Levels(dir_, rate, &summary);
    EXPECT_NE(summary.find(std::to_string(rate) + " Hz, converted to 96000 Hz"), std::string::npos)
        << summary;
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(level[c], reference[c], 0.5) << "output " << c;
    // Separation on each side: the wanted channel over its partner.
    EXPECT_NEAR(level[0] - level[2], reference[0] - reference[2], 0.5);
    EXPECT_NEAR(level[3] - level[1], reference[3] - reference[1], 0.5);
  }
}

using test_support::ConvertRate;

// Converted down to 44.1 or 48 kHz and back, the carrier is gone but the top of
// the baseband reaches the chain's carrier band: before, "carrier seen in 100%",
// threshold 1 and separations 100 without a word.
TEST_F(SampleRateTest, ATransferThroughALowerRateIsCalledSoAndNothingMeasured) {
  const std::string made = Path("made.wav");
  ASSERT_EQ(RunTool({"synth", made, "--seconds", "4", "--noise", "lf:-20", "--noise", "lr:-20",
                     "--noise", "rf:-20", "--noise", "rr:-20"})
                .code,
            0);
  const Sound genuine = ReadSound(made);
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    const std::string in = Path("through.wav");
    WriteSound(in, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000,
               ConvertRate(ConvertRate(genuine.words, 96000, rate), rate, 96000));
    for (const char* command : {"demod", "analyze"}) {
      const ToolRun r = command == std::string("demod") ? RunTool({"demod", in, Path("out.wav")})
                                                        : RunTool({"analyze", in});
      EXPECT_EQ(r.code, 0) << r.err;
      const std::string said = r.out + r.err;
      EXPECT_NE(said.find(std::string("went through ") + (rate == 44100 ? "44.1" : "48") + " kHz"),
                std::string::npos)
          << said;
      if (command == std::string("demod")) {
        EXPECT_NE(said.find("no carrier found, nothing measured"), std::string::npos) << said;
      }
    }
  }
}

// One side's carrier 20 dB under the other's: the threshold the stronger sets
// holds the weaker all the time, while "carrier seen" counts the halves; before,
// nothing was said.
TEST_F(SampleRateTest, ASideHeldAllTheTimeIsWarnedOf) {
  const std::string strong = Path("strong.wav"), weak = Path("weak.wav");
  for (const auto& [path, db] : {std::pair{strong, "-20"}, std::pair{weak, "-40"}}) {
    ASSERT_EQ(RunTool({"synth", path, "--seconds", "2", "--carrier-db", db, "--noise", "lf:-30",
                       "--noise", "rr:-30"})
                  .code,
              0);
  }
  Sound mixed = ReadSound(strong);
  const Sound right = ReadSound(weak);
  for (size_t n = 1; n < mixed.words.size(); n += 2) mixed.words[n] = right.words[n];
  const std::string in = Path("in.wav");
  WriteSound(in, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, mixed.words);
  const ToolRun r = RunTool({"demod", in, Path("out.wav")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the right side's carrier, 20 dB below the left side's, stays "
                       "under threshold"),
            std::string::npos)
      << r.err;
  const ToolRun fine = RunTool({"demod", strong, Path("out.wav")});
  EXPECT_EQ(fine.err.find("stays under threshold"), std::string::npos) << fine.err;
}

}  // namespace
}  // namespace quadrion::cli::testing
