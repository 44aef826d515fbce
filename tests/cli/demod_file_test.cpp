// SPDX-License-Identifier: GPL-2.0-or-later
// demod must give, byte for byte, what the block processor gives in memory for
// the same frames on a fresh demodulator, and the window's log lines.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cli_fixture.h"
#include "demod/block_processor.h"
#include "demod/sample24.h"
#include "offline/synth.h"

namespace quadrion::cli::testing {
namespace {

// Runs the demod command on synthesised stereo files and checks its four-channel output against
// the block processor fed the same frames directly. GrooveWords makes the input, RunTool turns a
// file of it into an output file, and Reference pushes the same words through a fresh DemodBank,
// with the collector here keeping the log records it emits. The comparison holds only if both
// sides start from identical words and settings, so the main test first reduces the words to what
// the input format can store and reads measured positions back from the tool's own summary. Two
// further tests compare tool runs with each other, for FLAC streams without a length and for
// settings files.
class RecordCollector : public LogRecordSink {
 public:
  void WriteRecord(const LogRecord& r) override { records.push_back(r); }
  // In the order the bank wrote them; the log test relies on this being frame order, one record
  // per input frame.
  std::vector<LogRecord> records;
};

// The live chain in memory: halves of 24000 capture frames through ProcessHalf.
// Outside --no-auto the paths carry fine words and saturate.
std::vector<int32_t> Reference(const std::vector<int32_t>& words, const BlockSettings& s, bool gate,
                               double sumDelay, bool specified, std::vector<LogRecord>* log) {
  // The options are filled in before the bank is built from them; the gate and log switches are
  // set on the bank itself, before its first half.
  ChainOptions chain;
  chain.sumDelay = {sumDelay, sumDelay};
  chain.saturate = chain.fineWords = !specified;
  DemodBank bank(chain);
  bank.carrierGate = gate;
  bank.logEnabled = log != nullptr;
  ControlPositions p;
  p.threshold = s.threshold;
  p.preGain = s.preGain;
  p.sepL = s.sepL;
  p.sepR = s.sepR;
  RecordCollector sink;
  const auto frames = static_cast<int32_t>(words.size() / 2);
  // Sized for one full half and reused for each; a short last half fills only the front, and the
  // loop below reads back only n frames, so bytes left from the half before never reach the
  // result.
  std::vector<uint8_t> capture(kHalfFrames * kCaptureFrameBytes);
  std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
  std::vector<int32_t> out;
  int k = 0;
  // The one bank lives across the loop, so its state carries from half to half, while k alternates
  // 0, 1, 0. With 49234 frames n is 24000, 24000 and then 1234.
  for (int32_t start = 0; start < frames; start += kHalfFrames, k ^= 1) {
    const int32_t n = std::min(kHalfFrames, frames - start);
    // Two samples of three bytes per frame on the way in; four samples of three bytes per frame on
    // the way out.
    for (int32_t i = 0; i < 2 * n; ++i) WriteSample24(words[2 * start + i], &capture[3 * i]);
    ProcessHalf(bank, k, capture.data(), playback.data(), {&p, nullptr, &sink}, n);
    for (int32_t i = 0; i < 4 * n; ++i) out.push_back(ReadSample24(&playback[3 * i]));
  }
  if (log) *log = sink.records;
  return out;
}

std::vector<int32_t> GrooveWords(int32_t frames) {
  SynthSpec spec;
  spec.seconds = frames / 96000.0;
  spec.components = {
      {kLf, 1000, 1000, -12}, {kLr, 300, 300, -14}, {kRf, 2500, 2500, -16}, {kRr, 700, 5000, -12}};
  spec.noiseDb = -50;
  Synthesiser synth(spec);
  // The buffer takes its size from the synthesiser's own frame count, since that is what Generate
  // is told to fill; the seconds it was derived from are a rounded quotient.
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  return words;
}

// The trailing members have defaults, so a row may stop early: it then expects the gate on, a sum
// delay of 44, no log and no measured positions.
struct Case {
  const char* name;
  int inputFormat;
  const char* output;
  int32_t frames;
  std::vector<std::string> options;
  // In the order threshold, pre-gain, separation left, separation right. In an autoPick row only
  // the pre-gain counts, as the other three are overwritten from the tool's output.
  BlockSettings expected;  // what the options (and settings file) amount to
  bool gate = true;
  double sumDelay = 44;  // measured: a side too short to align keeps 50.5
  bool log = false;
  bool autoPick = false;  // expected threshold and separations are those --auto prints
};

// Gives the shorter length when one vector is a prefix of the other, so a result equal to the size
// means "no difference" only once the sizes are known to match.
size_t FirstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<size_t>(m.first - a.begin());
}

class DemodFileTest : public ScratchTest {};

TEST_F(DemodFileTest, OutputAndLogMatchTheBlockProcessorInMemory) {
  // Frame counts are chosen around the 24000-frame half: two full halves and a rest, one half and
  // 7 frames, or less than one half. In the rows with --auto-seconds 0.25 the measured stretch is
  // 24000 of 24500 frames, so the later pass over the whole file covers more than was measured.
  const Case cases[] = {
      {"24-bit wav, two halves and a short one, log on",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "out.wav",
       2 * kHalfFrames + 1234,
       {"--sep-left", "12", "--sep-right", "12"},
       {0, 0, 12, 12},
       true,
       44,
       true},
      {"16-bit wav to flac, all positions, other sum delay",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       "out.flac",
       kHalfFrames + 7,
       {"--threshold", "3", "--pregain", "2", "--sep-left", "9", "--sep-right", "14", "--sum-delay",
        "51"},
       {3, 2, 9, 14},
       true,
       51},
      {"float w64 to rf64, gate off",
       SF_FORMAT_W64 | SF_FORMAT_FLOAT,
       "out.rf64",
       5000,
       {"--gate", "off", "--sep-left", "5"},
       {0, 0, 5, 0},
       false},
      {"auto from the middle, then the whole file from its start",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "out.wav",
       kHalfFrames + 500,
       {"--auto", "--auto-seconds", "0.25", "--pregain", "1"},
       {0, 1, 0, 0},
       true,
       50.5,
       false,
       true},
      {"no position given: measured as --auto does (in the chain's own band)",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "out.flac",
       kHalfFrames + 500,
       {"--narrow"},
       {},
       true,
       50.5,
       false,
       true},
      {"measured, but the sum delay given",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "out.wav",
       kHalfFrames + 500,
       {"--sum-delay", "44"},
       {},
       true,
       44,
       false,
       true},
      {"--no-auto keeps 0", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", 3000, {"--no-auto"}, {}},
      {"ALAC in CAF reads as the words it holds",
       SF_FORMAT_CAF | SF_FORMAT_ALAC_24,
       "out.wav",
       3000,
       {"--no-auto", "--sep-left", "12", "--sep-right", "12"},
       {0, 0, 12, 12}},
      // Without a sum delay in the file, the alignment is measured (too short: 50.5).
      {"settings file, explicit option wins, stored value limited",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       "out.rf64",
       3000,
       {"--settings", "quadrion.ini", "--sep-left", "20"},
       {3, 1, 20, 100},
       true,
       50.5},
  };
  // Expected from this with --sep-left 20 is {3, 1, 20, 100}: the 99 sits in another section,
  // [setting] matches despite its lower case, 0x3 is read as hexadecimal, the option beats
  // SepLight=7, and 150 is limited to 100.
  std::ofstream(Path("quadrion.ini")) << "[Other]\nLev30k=99\n[setting]\nSepRight=150\n"
                                         "Lev30k=0x3\nPregain=1\nSepLight=7\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> words = GrooveWords(c.frames);
    const int subtype = c.inputFormat & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_PCM_16) {
      // A 16-bit file keeps only the top half of each word (0x12345678 becomes 0x12340000), so the
      // reference must be given the same shortened words.
      for (int32_t& w : words) w = static_cast<int32_t>(static_cast<uint32_t>(w) & 0xFFFF0000u);
    }
    if (subtype == SF_FORMAT_FLOAT) {
      // Whole 24-bit steps are exact in float; libsndfile writes ints unscaled.
      std::vector<float> v(words.size());
      // Shifting by 8 leaves a 24-bit integer and 8388608 is 2^23, so the result lies in -1 to
      // just under 1; the word 0x40000000 becomes 4194304 / 8388608 = 0.5.
      for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(words[i] >> 8) / 8388608.0f;
      WriteTransferWith(Path("in"), c.inputFormat,
                        [&](SNDFILE* f) { sf_writef_float(f, v.data(), c.frames); });
    } else {
      WriteSound(Path("in"), c.inputFormat, 2, 96000, words);
    }
    std::vector<std::string> args = {"demod", Path("in"), Path(c.output)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.log) args.insert(args.end(), {"--log", Path("log.csv")});
    // The tool runs inside the test process, so the working directory is changed for this one call
    // and put back before any assertion can leave the test.
    const ToolRun run = [&] {
      // Relative names (the settings file) resolve in the scratch folder.
      const auto cwd = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
      const ToolRun r = RunTool(args);
      std::filesystem::current_path(cwd);
      return r;
    }();
    ASSERT_EQ(run.code, 0) << run.err;

    BlockSettings settings = c.expected;
    // The measured positions can't be known beforehand, so they are parsed from the summary line
    // and fed to the reference. This proves that the output was made with the positions printed;
    // the check that the left separation is above 0 rules out a run that merely kept the zeros.
    if (c.autoPick) {
      const size_t at = run.out.find("): threshold ");
      ASSERT_NE(at, std::string::npos) << run.out;
      ASSERT_EQ(std::sscanf(run.out.c_str() + at, "): threshold %d, separation left %d, right %d",
                            &settings.threshold, &settings.sepL, &settings.sepR),
                3)
          << run.out;
      EXPECT_GT(settings.sepL, 0);
    }
    std::vector<LogRecord> records;
    // The fifth argument is true only with --no-auto: giving the separations by hand doesn't by
    // itself switch off fine words and saturation. A null log also leaves logging off in the bank.
    const std::vector<int32_t> expected =
        Reference(words, settings, c.gate, c.sumDelay,
                  std::find(c.options.begin(), c.options.end(), "--no-auto") != c.options.end(),
                  c.log ? &records : nullptr);
    const Sound out = ReadSound(Path(c.output));
    EXPECT_EQ(out.info.channels, 4);
    EXPECT_EQ(out.info.samplerate, 96000);
    EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    ASSERT_EQ(out.words.size(), expected.size());
    // The sizes were asserted equal just above, which FirstDifference needs. An index of 96002
    // would be reported as frame 24000, channel 2, the first frame of the second half.
    const size_t diff = FirstDifference(out.words, expected);
    EXPECT_EQ(diff, expected.size()) << "first different sample " << diff << " (frame " << diff / 4
                                     << ", channel " << diff % 4 << ")";

    if (std::string(c.output) == "out.wav") {
      EXPECT_EQ(out.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX);
      // ReadSound has closed its handle, so the file is opened again to ask for the speaker map;
      // libsndfile wants the buffer to be exactly one int per channel, here four.
      SF_INFO info{};
      SNDFILE* f = sf_open(Path(c.output).c_str(), SFM_READ, &info);
      int map[4] = {};
      ASSERT_EQ(sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
      sf_close(f);
      EXPECT_EQ(map[0], SF_CHANNEL_MAP_LEFT);
      EXPECT_EQ(map[1], SF_CHANNEL_MAP_RIGHT);
      EXPECT_EQ(map[2], SF_CHANNEL_MAP_REAR_LEFT);
      EXPECT_EQ(map[3], SF_CHANNEL_MAP_REAR_RIGHT);
    }
    if (c.log) {
      ASSERT_EQ(records.size(), static_cast<size_t>(c.frames));
      std::string lines;
      // Four ints of at most 11 characters, three commas, CR, LF and the closing zero come to 50
      // bytes, so no line is cut.
      char line[64];
      for (const LogRecord& r : records) {
        std::snprintf(line, sizeof line, "%d,%d,%d,%d\r\n", r.inSample, r.carrierBand, r.scaledSum,
                      r.diffTerm);
        lines += line;
      }
      // Compared inside EXPECT_TRUE so that a mismatch prints one short message, not both texts of
      // 49234 lines.
      EXPECT_TRUE(FileText(Path("log.csv")) == lines) << "log lines differ";
    }
    // Several cases share an output name; removing the file means the next case can only read what
    // its own run wrote.
    std::filesystem::remove(Path(c.output));
  }
}

// FLAC lets a stream leave its length unknown (total samples 0 in STREAMINFO):
// it is read to its end and gives what the same stream with its length gives.
TEST_F(DemodFileTest, AFlacStreamOfUnknownLengthIsReadToItsEnd) {
  WriteSound(Path("known.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 96000, GrooveWords(60000));
  std::filesystem::copy_file(Path("known.flac"), Path("unknown.flac"));
  // STREAMINFO from byte 8; its total samples are the low 36 bits of bytes 18 to 25.
  std::string head = FileText(Path("unknown.flac")).substr(21, 5);
  // Byte 21 is shared: its high four bits belong to the sample width and must survive, its low
  // four are the top of the length. For 24-bit sound of 60000 frames (0xEA60) the five bytes go
  // from 70 00 00 EA 60 to 70 00 00 00 00.
  head[0] = static_cast<char>(head[0] & 0xF0);
  head.replace(1, 4, 4, '\0');
  PatchFile(Path("unknown.flac"), 21, head);
  const ToolRun known = RunTool({"demod", Path("known.flac"), Path("known.wav")});
  ASSERT_EQ(known.code, 0) << known.err;
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"--auto", "--auto-seconds", "0.25"}}) {
    std::vector<std::string> args = {"demod", Path("unknown.flac"), Path("unknown.wav")};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun unknown = RunTool(args);
    ASSERT_EQ(unknown.code, 0) << unknown.err;
    EXPECT_EQ(ReadSound(Path("unknown.wav")).info.frames, 60000);
    // Only the run without options used the same command as the known file, so only it must match
    // byte for byte; the --auto run measures a different stretch and is held to the frame count
    // alone.
    if (options.empty()) {
      EXPECT_EQ(FileText(Path("unknown.wav")), FileText(Path("known.wav")));
    }
  }
}

// demod --settings takes the chain keys beside the positions, as the window
// does, from the settings file's example in docs/window.md (comments after
// values; CR line ends too); --sum-delay wins. A file that gives nothing is
// said to.
TEST_F(DemodFileTest, TheSettingsFileChoosesTheChainAsTheWindowDoes) {
  WriteSound(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000, GrooveWords(30000));
  const std::string example =
      "[Setting]\nLev30k=20\nSepLight=33\nSepRight=34\nPregain=0\nRecDevNum=0\nPlayDevNum=0\n"
      "RecDevName=hw:CARD=USB,DEV=0\nPlayDevName=default\nAskServerFor96k=1\n"
      "SumDelay=50.5        ; the sum path's delay on both sides, 0 to 200 samples\n"
      "SumDelayLeft=50.47   ; per side, winning over SumDelay\n"
      "SumDelayRight=50.52\n"
      "Wide=1               ; the wide difference band (an integer; not 0 chooses it)\n";
  // Every LF is replaced, not joined, by a CR, so the text holds no LF at all and a reader that
  // splits on LF alone would see a single line.
  std::string crOnly = example;
  std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
  const std::string used =
      "used         threshold 20, pre-gain 0, separation left 33, right 34, "
      "gate on, sum delay ";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string summary;
  };
  // The summary names left and right when the delays differ and gives one number when a single
  // value serves both; the last row shows the option overriding the per-side keys as well as
  // SumDelay.
  const Case cases[] = {
      {"documented example", example, {}, used + "left 50.47, right 50.52, wide difference band\n"},
      {"CR line ends", crOnly, {}, used + "left 50.47, right 50.52, wide difference band\n"},
      {"--sum-delay wins", example, {"--sum-delay", "51"}, used + "51, wide difference band\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path("q.ini"), std::ios::binary) << c.text;
    std::vector<std::string> args = {"demod", Path("in.wav"), Path("out.wav"), "--settings",
                                     Path("q.ini")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
  }
  // The chain itself, not only its description: as the options give it.
  std::ofstream(Path("q.ini")) << "[Setting]\nLev30k=20 ; threshold\nSepLight=33\nSepRight=34\n"
                                  "SumDelay=50.5\nWide=1\n";
  // The per-side keys are left out of this file because --sum-delay sets one value for both sides,
  // and the two runs must describe the same chain.
  ASSERT_EQ(RunTool({"demod", Path("in.wav"), Path("file.wav"), "--settings", Path("q.ini")}).code,
            0);
  ASSERT_EQ(RunTool({"demod", Path("in.wav"), Path("given.wav"), "--threshold", "20", "--sep-left",
                     "33", "--sep-right", "34", "--sum-delay", "50.5", "--wide"})
                .code,
            0);
  EXPECT_EQ(ReadSound(Path("file.wav")).words, ReadSound(Path("given.wav")).words);

  // UTF-16 (as some editors save) is refused; a file without the keys is warned of.
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character is followed by a zero byte, so after the FF FE mark this is little-endian
  // UTF-16: "[" becomes 5B 00.
  for (const char ch : std::string("[Setting]\r\nLev30k=20\r\n")) utf16 += std::string{ch, '\0'};
  std::ofstream(Path("wide.ini"), std::ios::binary) << utf16;
  ToolRun run =
      RunTool({"demod", Path("in.wav"), Path("out.wav"), "--settings", Path("wide.ini"), "-q"});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("UTF-16"), std::string::npos) << run.err;
  // The section is [Settings], not [Setting], so its Lev30k doesn't count. That is a warning with
  // exit status 0, shown even under -q, whereas the UTF-16 file ends the run with status 2.
  std::ofstream(Path("other.ini")) << "[Settings]\nLev30k=20\n";
  run = RunTool({"demod", Path("in.wav"), Path("out.wav"), "--settings", Path("other.ini"), "-q"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.err.find("warning: " + Path("other.ini") + " gives none of Lev30k"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace quadrion::cli::testing
