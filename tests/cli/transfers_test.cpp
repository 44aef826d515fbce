// SPDX-License-Identifier: GPL-2.0-or-later
// Transfers as collectors make them (through an RIAA preamp, at half speed,
// with a displacement pick-up, a wall inverted), found on the input or undone
// by an option; and outputs usable as they are: no wrapped words, stereo
// without a carrier, drop-outs counted and concealed.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "cli_fixture.h"
#include "demod/sample24.h"
#include "io/flac_metadata.h"
#include "offline/input_conditioning.h"
#include "offline/synth.h"

namespace quadrion::cli::testing {
namespace {

using offline::ConditioningFilter;
using offline::InputConditioning;

// Level of `hz` in output channel `channel` (file order: LF, RF, LR, RR) over
// the middle second, dB (Goertzel, Hann window).
double ToneDb(const Sound& s, int channel, double hz) {
  const int ch = s.info.channels;
  const auto frames = static_cast<int64_t>(s.words.size() / ch);
  const int64_t count = 96000, start = std::max<int64_t>(0, frames / 2 - count / 2);
  const double k = 2 * std::cos(2 * std::numbers::pi * hz / 96000);
  double s1 = 0, s2 = 0;
  for (int64_t n = 0; n < count && start + n < frames; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / count);
    const double x = w * (s.words[(start + n) * ch + channel] >> 8);
    const double v = x + k * s1 - s2;
    s2 = s1;
    s1 = v;
  }
  return 10 * std::log10(s1 * s1 + s2 * s2 - k * s1 * s2 + 1e-9);
}

// Left front over left rear at 1 kHz, dB.
double Separation(const std::string& path) {
  const Sound s = ReadSound(path);
  return ToneDb(s, 0, 1000) - ToneDb(s, 2, 1000);
}

class TransfersTest : public ScratchTest {
 protected:
  // A 1 kHz tone on the left front over independent noise on all four
  // channels and a 60 Hz bass common to all (music's bass, in phase).
  std::string Make(const std::string& name, std::vector<std::string> extra, double seconds = 3) {
    std::vector<std::string> args = {
        "synth",  Path(name),    "-q",      "--seconds", std::to_string(seconds),
        "--tone", "lf:1000:-14", "--noise", "lf:-34",    "--noise",
        "lr:-30", "--noise",     "rf:-30",  "--noise",   "rr:-30"};
    for (const char* c : {"lf", "lr", "rf", "rr"}) {
      args.push_back("--tone");
      args.push_back(std::string(c) + ":60:-26");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunTool(args).code, 0);
    return Path(name);
  }
};

TEST_F(TransfersTest, EachTransferIsFoundOrUndoneByItsOption) {
  struct Case {
    const char* name;
    std::vector<std::string> made;  // synth's options
    std::vector<std::string> undo;  // demod's options that undo it
    const char* said;               // on err (warning) or out (summary) of a plain run
    bool plainRight;                // the plain run already separates
  } cases[] = {
      {"flat", {}, {}, nullptr, true},
      {"riaa preamp", {"--preamp", "riaa"}, {"--input-eq", "riaa"}, "--input-eq riaa", false},
      {"displacement",
       {"--pickup", "displacement"},
       {"--pickup", "displacement"},
       "--pickup displacement",
       false},
      {"half speed, found", {"--speed", "0.5"}, {"--half-speed"}, "played at half speed", true},
      {"left wall inverted",
       {"--invert", "left"},
       {"--invert", "left"},
       "one wall looks inverted",
       false},
      {"both inverted", {"--invert", "both"}, {"--invert", "both"}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Make("in.wav", c.made);
    const ToolRun plain = RunTool({"demod", in, Path("plain.wav")});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const std::string all = plain.out + plain.err;
    const bool anyWarning = plain.err.find("warning") != std::string::npos;
    if (c.said) {
      EXPECT_NE(all.find(c.said), std::string::npos) << all;
    } else {
      EXPECT_FALSE(anyWarning) << plain.err;
    }
    const double plainSep = Separation(Path("plain.wav"));
    if (c.plainRight) {
      EXPECT_GT(plainSep, 30) << all;
    } else {
      EXPECT_LT(plainSep, 10) << all;
    }
    std::vector<std::string> args = {"demod", in, Path("undone.wav")};
    args.insert(args.end(), c.undo.begin(), c.undo.end());
    const ToolRun undone = RunTool(args);
    ASSERT_EQ(undone.code, 0) << undone.err;
    EXPECT_EQ(undone.err.find("warning"), std::string::npos) << undone.err;
    EXPECT_GT(Separation(Path("undone.wav")), 30) << undone.out;
    if (!c.undo.empty()) EXPECT_NE(undone.out.find("  transfer     "), std::string::npos);
  }
}

// Each curve undone gives back the flat transfer to within its rounding (the
// undo raises the rounding's treble: RIAA's about 10 times, a displacement pick-up's 30 at the
// top); inversion is exact, the most negative sample made the most positive.
TEST(ConditioningFilter, UndoesTheModelsThatMakeEachTransfer) {
  struct Case {
    const char* name;
    bool riaa, displacement;
    std::array<bool, 2> invert;
    int32_t tolerance;  // in 24-bit units
  } cases[] = {
      {"riaa", true, false, {}, 12},
      {"displacement", false, true, {}, 40},
      {"both, and the right wall inverted", true, true, {false, true}, 320},
      {"left inverted", false, false, {true, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offline::SynthSpec spec;
    spec.seconds = 0.5;
    spec.components = {{offline::kLf, 1000, 1000, -20}, {offline::kRr, 7000, 7000, -20}};
    spec.noiseDb = -60;
    offline::SynthSpec made = spec;
    made.riaa = c.riaa;
    made.displacement = c.displacement;
    made.invert = c.invert;
    offline::Synthesiser flat(spec), transfer(made);
    const auto frames = static_cast<int32_t>(flat.frames());
    std::vector<int32_t> a(2 * frames), b(2 * frames);
    flat.Generate(a.data(), frames);
    transfer.Generate(b.data(), frames);
    std::vector<uint8_t> bytes(6 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < 2 * frames; ++i) WriteSample24(b[i], &bytes[3 * i]);
    InputConditioning cond;
    cond.eq = c.riaa ? offline::InputEq::kRiaa : offline::InputEq::kFlat;
    cond.pickup = c.displacement ? offline::Pickup::kDisplacement : offline::Pickup::kVelocity;
    cond.invert = c.invert;
    ConditioningFilter filter(cond);
    filter.Apply(bytes.data(), frames);
    int32_t worst = 0;
    for (int32_t i = 0; i < 2 * frames; ++i) {
      worst = std::max(worst, std::abs((ReadSample24(&bytes[3 * i]) >> 8) - (a[i] >> 8)));
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_EQ(filter.clipped(), 0);
  }
  InputConditioning both;
  both.invert = {true, true};
  ConditioningFilter invert(both);
  uint8_t frame[6];
  WriteSample24(INT32_MIN, frame);
  WriteSample24(0x7FFFFF00, frame + 3);
  invert.Apply(frame, 1);
  EXPECT_EQ(ReadSample24(frame), 0x7FFFFF00);
  EXPECT_EQ(ReadSample24(frame + 3), -0x7FFFFF00);
}

// --no-auto with explicit positions is the chain as it is: nothing looked for,
// nothing saturated, whatever the input.
TEST_F(TransfersTest, TheSpecifiedChainLooksForNothing) {
  const std::string in = Make("half.wav", {"--speed", "0.5"}, 2);
  const ToolRun r = RunTool({"demod", in, Path("out.wav"), "--no-auto", "--threshold", "5",
                             "--sep-left", "12", "--sep-right", "12"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("transfer"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("clipped"), std::string::npos) << r.out;
}

// The largest step between neighbouring samples of any output channel, in
// 24-bit units: a wrapped word steps by nearly the whole range.
int64_t LargestStep(const Sound& s) {
  int64_t worst = 0;
  const int ch = s.info.channels;
  for (size_t i = ch; i < s.words.size(); ++i) {
    worst = std::max<int64_t>(
        worst, std::llabs(static_cast<int64_t>(s.words[i] >> 8) - (s.words[i - ch] >> 8)));
  }
  return worst;
}

// Overload at a high separation: the specified chain wraps its words (its
// bytes are kept), any other run holds them at full scale and counts them.
TEST_F(TransfersTest, OutputWordsSaturateOutsideTheSpecifiedChain) {
  const std::string in = Make("loud.wav", {"--tone", "lf:1000:-2", "--tone", "lr:1000:-2"}, 1);
  const std::vector<std::string> positions = {"--threshold", "5",           "--sep-left",
                                              "100",         "--sep-right", "100"};
  std::vector<std::string> args = {"demod", in, Path("wrapped.wav"), "--no-auto"};
  args.insert(args.end(), positions.begin(), positions.end());
  ASSERT_EQ(RunTool(args).code, 0);
  EXPECT_GT(LargestStep(ReadSound(Path("wrapped.wav"))), 1 << 23);
  args = {"demod", in, Path("held.wav")};
  args.insert(args.end(), positions.begin(), positions.end());
  const ToolRun r = RunTool(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(LargestStep(ReadSound(Path("held.wav"))), 1 << 22);
  EXPECT_NE(r.out.find("output samples held at full scale"), std::string::npos) << r.out;
  EXPECT_EQ(RunTool({"demod", Make("quiet.wav", {}, 1), Path("out.wav")})
                    .out.find("  clipped      none\n") == std::string::npos,
            false);
}

// No carrier: a stereo record, each side's sum on its front and rear alike.
TEST_F(TransfersTest, WithoutACarrierEveryOutputIsItsSidesSum) {
  const std::string in = Path("stereo.wav");
  ASSERT_EQ(RunTool({"synth", in, "-q", "--seconds", "1", "--carrier-db", "-120", "--tone",
                     "lf:1000:-6", "--tone", "rf:3000:-6", "--tone", "rr:200:-6"})
                .code,
            0);
  const ToolRun r = RunTool({"demod", in, Path("out.wav")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("front = rear = each side's sum"), std::string::npos) << r.out;
  const Sound s = ReadSound(Path("out.wav"));
  int64_t loudest = 0;
  for (size_t i = 0; i + 3 < s.words.size(); i += 4) {
    ASSERT_EQ(s.words[i], s.words[i + 2]) << "left, frame " << i / 4;
    ASSERT_EQ(s.words[i + 1], s.words[i + 3]) << "right, frame " << i / 4;
    loudest = std::max<int64_t>(loudest, std::llabs(s.words[i] >> 8));
  }
  EXPECT_GT(loudest, 1 << 16);  // the music, not silence
}

// Drop-outs are counted; concealed, the difference is gone across each and
// the frames far from them keep their bytes.
TEST_F(TransfersTest, DropoutsAreCountedAndConcealedOnRequest) {
  const std::string in = Make("worn.wav", {"--dropout", "5"}, 3);
  const std::vector<std::string> positions = {"--threshold", "20",          "--sep-left",
                                              "12",          "--sep-right", "12"};
  std::vector<std::string> args = {"demod", in, Path("plain.wav")};
  args.insert(args.end(), positions.begin(), positions.end());
  const ToolRun plain = RunTool(args);
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(plain.out.find("drop-outs    6 (left 3, right 3)"), std::string::npos) << plain.out;
  args[2] = Path("hidden.wav");
  args.push_back("--conceal-dropouts");
  const ToolRun hidden = RunTool(args);
  ASSERT_EQ(hidden.code, 0) << hidden.err;
  EXPECT_NE(hidden.out.find("concealed"), std::string::npos) << hidden.out;
  const Sound a = ReadSound(Path("plain.wav")), b = ReadSound(Path("hidden.wav"));
  ASSERT_EQ(a.words.size(), b.words.size());
  for (int second = 0; second < 3; ++second) {
    const int64_t gap = second * 96000 + 48000;  // the synth's drop-out starts here
    int64_t plainDiff = 0, hiddenDiff = 0;
    for (int64_t n = gap + 80; n < gap + 480 + 1000; ++n) {
      plainDiff = std::max<int64_t>(plainDiff,
                                    std::llabs((a.words[4 * n] >> 8) - (a.words[4 * n + 2] >> 8)));
      hiddenDiff = std::max<int64_t>(hiddenDiff,
                                     std::llabs((b.words[4 * n] >> 8) - (b.words[4 * n + 2] >> 8)));
    }
    EXPECT_GT(plainDiff, 1 << 16) << second;
    EXPECT_LE(hiddenDiff, 1) << second;
    for (int64_t n = gap - 20000; n < gap - 2000; ++n) {
      ASSERT_EQ(a.words[4 * n], b.words[4 * n]) << n;
    }
  }
}

// The bytes of the first chunk `id` of a RIFF file ("" when none).
std::string RiffChunk(const std::string& file, const char* id) {
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size = 0;
    std::memcpy(&size, &file[at + 4], 4);
    if (file.compare(at, 4, id) == 0) return file.substr(at + 8, size);
    if (file.compare(at, 4, "LIST") == 0) {
      at += 12;  // into the list's own chunks
      continue;
    }
    at += 8 + size + (size & 1);
  }
  return "";
}

TEST_F(TransfersTest, WavTagsDeclareTheirCodePageAndCarryTheBroadcastChunk) {
  struct Case {
    const char* title;    // UTF-8, in a FLAC input
    const char* written;  // the INAM bytes of the WAV result
    uint16_t codePage;    // its CSET chunk's; 0: none
  } cases[] = {
      {"Plain", "Plain", 0},
      {"Caf\xc3\xa9 \xe2\x80\x94 live", "Caf\xe9 \x97 live", 1252},
      {"\xce\xa9mega", "\xce\xa9mega", 65001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string in = Make("in.wav", {}, 0.5);
    const Sound s = ReadSound(in);
    // The input: a WAV with a bext chunk and a UTF-8 title.
    WriteTransferWith(Path("tagged.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, [&](SNDFILE* f) {
      SF_BROADCAST_INFO bext{};
      std::strcpy(bext.description, "Side A, 1974 pressing");
      std::strcpy(bext.originator, "transfer desk");
      ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
      sf_set_string(f, SF_STR_TITLE, c.title);
      sf_writef_int(f, s.words.data(), static_cast<sf_count_t>(s.words.size() / 2));
    });
    const ToolRun r = RunTool({"demod", Path("tagged.wav"), Path("out.wav"), "-q", "--threshold",
                               "20", "--sep-left", "12", "--sep-right", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = FileText(Path("out.wav"));
    EXPECT_EQ(RiffChunk(out, "INAM").c_str(), std::string(c.written));
    const std::string cset = RiffChunk(out, "CSET");
    if (c.codePage == 0) {
      EXPECT_EQ(cset, "");
    } else {
      ASSERT_EQ(cset.size(), 8u);
      EXPECT_EQ(static_cast<uint8_t>(cset[0]) | static_cast<uint8_t>(cset[1]) << 8, c.codePage);
    }
    EXPECT_NE(RiffChunk(out, "bext").find("Side A, 1974 pressing"), std::string::npos);
  }
}

TEST_F(TransfersTest, UnreadFormatsAndNoAutoAloneAreSaidPlainly) {
  for (const char* head : {"wvpk\x20\0\0\0\x10\x04\0\0",
                           "\0\0\0\x20"
                           "ftypM4A "}) {
    std::string bytes(head, 12);
    bytes.resize(4096, '\0');
    std::ofstream(Path("in.x"), std::ios::binary) << bytes;
    const ToolRun r = RunTool({"demod", Path("in.x"), Path("out.wav")});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("convert it to FLAC or WAV first"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
  }
  const ToolRun r = RunTool({"demod", Make("in.wav", {}, 0.5), Path("out.wav"), "--no-auto"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("warning: --no-auto without --sep-left and --sep-right"), std::string::npos)
      << r.err;
}

// A first run takes the wide band where the carrier band's noise allows it,
// and says so either way; --narrow and any position given keep the chain's own.
TEST_F(TransfersTest, TheWideBandIsTakenWhereTheNoiseAllowsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> made, given;
    const char* band;  // the summary's band line; nullptr: none
    bool wide;
  } cases[] = {
      {"clean", {}, {}, "  band         wide, chosen on the input", true},
      {"noisy",
       {"--noise-db", "-25"},
       {},
       "  band         narrow (8 kHz): the carrier only",
       false},
      {"drop-outs",
       {"--dropout", "5"},
       {},
       "  band         narrow (8 kHz): 120 drop-outs a minute",
       false},
      {"half speed, judged at its speed",
       {"--speed", "0.5"},
       {},
       "  band         wide, chosen",
       true},
      {"clean, --narrow", {}, {"--narrow"}, nullptr, false},
      {"clean, positions given",
       {},
       {"--threshold", "20", "--sep-left", "12", "--sep-right", "12"},
       nullptr,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Make("in.wav", c.made, 2);
    std::vector<std::string> args = {"demod", in, Path("out.wav")};
    args.insert(args.end(), c.given.begin(), c.given.end());
    const ToolRun r = RunTool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("  band "), c.band ? r.out.find(c.band) : std::string::npos) << r.out;
    if (c.band) EXPECT_NE(r.out.find(c.band), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("wide difference band") != std::string::npos, c.wide) << r.out;
  }
}

// A FLAC result carries a seek table, a point every 10 s at the frame that
// holds it, and padding after its comments; its samples are the WAV's.
TEST_F(TransfersTest, FlacResultsHaveASeekTableAndPadding) {
  const std::string in = Make("in.wav", {}, 25);
  const std::vector<std::string> positions = {"-q", "--threshold", "20", "--sep-left",
                                              "12", "--sep-right", "12"};
  for (const char* out : {"out.flac", "out.wav"}) {
    std::vector<std::string> args = {"demod", in, Path(out)};
    args.insert(args.end(), positions.begin(), positions.end());
    ASSERT_EQ(RunTool(args).code, 0);
  }
  EXPECT_EQ(ReadSound(Path("out.flac")).words, ReadSound(Path("out.wav")).words);
  const std::string f = FileText(Path("out.flac"));
  const auto u = [&](size_t at, int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | static_cast<uint8_t>(f[at + k]);
    return v;
  };
  std::vector<int> types;
  std::vector<std::pair<uint64_t, uint64_t>> points;  // sample, offset
  size_t at = 4;
  for (bool last = false; !last && at + 4 <= f.size();) {
    last = (static_cast<uint8_t>(f[at]) & 0x80) != 0;
    const int type = static_cast<uint8_t>(f[at]) & 0x7F;
    const auto length = static_cast<size_t>(u(at + 1, 3));
    types.push_back(type);
    if (type == 3) {
      for (size_t k = 0; k < length / 18; ++k) {
        points.push_back({u(at + 4 + 18 * k, 8), u(at + 12 + 18 * k, 8)});
      }
    }
    if (type == 1) EXPECT_EQ(length, io::kPaddingBytes);
    at += 4 + length;
  }
  EXPECT_EQ(types, (std::vector<int>{0, 3, 4, 1}));
  ASSERT_EQ(points.size(), 3u);  // 0, 10 and 20 s
  const uint64_t block = u(8, 2);
  for (const auto& [sample, offset] : points) {
    SCOPED_TRACE(sample);
    EXPECT_LE(sample, points.size() * 960000);
    const size_t frame = at + offset;
    ASSERT_LT(frame + 6, f.size());
    EXPECT_EQ(u(frame, 2), 0xFFF8u);
    // The frame number, UTF-8 coded: one byte below 128, two up to 2047.
    const uint64_t lead = u(frame + 4, 1);
    const uint64_t number = lead < 0x80 ? lead : (lead & 0x1F) << 6 | (u(frame + 5, 1) & 0x3F);
    EXPECT_EQ(number * block, sample);
  }
}

}  // namespace
}  // namespace quadrion::cli::testing
