// SPDX-License-Identifier: GPL-2.0-or-later
#include "half_equivalence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fm_signal.h"

namespace quadrion {

// Builds test signals and plays each through two banks, one driven by the processor under test and
// one by ProcessHalfPerSample, expecting equal bytes, results, phases and log records.
// EquivalenceCases pairs signal generators with control positions and chain options, and
// ExpectSameAsReference runs one case half by half, so state the banks carry between halves is
// tested too. CpuLevels and CaseLevelName supply the levels and names for parameterised suites. A
// generator's output depends on its arguments alone, so a failing case can be repeated.
void PrintTo(SimdLevel level, std::ostream* os) {
  *os << SimdLevelName(level);
}

void PrintTo(const HalfResult& r, std::ostream* os) {
  *os << "gauges " << ::testing::PrintToString(r.gaugeLevels) << ", carrierSeen " << r.carrierSeen
      << ", sumLevel " << ::testing::PrintToString(r.sumLevel) << ", diffLevel "
      << ::testing::PrintToString(r.diffLevel) << ", powerSum "
      << ::testing::PrintToString(r.sidePowerSum) << " = " << r.powerSum << ", audioWithoutCarrier "
      << r.audioWithoutCarrier << ", inputPower " << r.inputPower << ", clipped "
      << ::testing::PrintToString(r.clipped);
}

void PrintTo(const BlockResult& r, std::ostream* os) {
  PrintTo(static_cast<const HalfResult&>(r), os);
  *os << ", positions " << ::testing::PrintToString(r.sepLPosition) << " "
      << ::testing::PrintToString(r.sepRPosition) << " "
      << ::testing::PrintToString(r.thresholdPosition) << ", lamp "
      << ::testing::PrintToString(r.lampState) << (r.carrierSpectrum ? ", with a spectrum" : "");
}

namespace testing {
namespace {

// Keeps copies in order of arrival, so both runs can be compared after the last half.
struct Recorder : BlockResultSink, LogRecordSink {
  std::vector<BlockResult> results;
  std::vector<LogRecord> records;
  void BlockFinished(const BlockResult& r) override { results.push_back(r); }
  void WriteRecord(const LogRecord& r) override { records.push_back(r); }
};

std::vector<uint8_t> Fm(const testing::SideSignal& l, const testing::SideSignal& r, int half,
                        int32_t frames) {
  // Starting at half * frames keeps the tones continuous across halves of equal length: half 2 of
  // 8000 frames starts at frame 16000.
  return testing::MakeCapture(l, r, frames, static_cast<int64_t>(half) * frames);
}

const testing::SideSignal kLeft{0.05, 8000.0, 1000.0, 0.1, 440.0};
const testing::SideSignal kRight{0.03, 5000.0, 700.0, 0.2, 300.0};

std::vector<uint8_t> Noise(int half, int32_t frames) {
  // Seeding by half gives each half different noise that is still the same on every run.
  std::mt19937 rng(1234 + half);
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kCaptureFrameBytes);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Alternating runs of the largest and smallest sample: the pre-gain shift wraps
// and the filters overshoot past 16 bits.
std::vector<uint8_t> Extremes(int half, int32_t frames) {
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kCaptureFrameBytes);
  for (int32_t n = 0; n < frames; ++n) {
    // Runs last three frames, and the half shifts the pattern: half 0 starts with three high
    // frames, half 1 with two, since 7 / 3 and 8 / 3 give 2 but 9 / 3 gives 3.
    const bool high = ((n + half * 7) / 3) % 2 == 0;
    for (int ch = 0; ch < 2; ++ch) {
      uint8_t* p = &bytes[static_cast<size_t>(n) * kCaptureFrameBytes + ch * 3];
      const bool h = ch == 0 ? high : !high;
      // Low byte first: FF FF 7F is 8388607 and 00 00 80 is -8388608.
      p[0] = h ? 0xFF : 0x00;
      p[1] = h ? 0xFF : 0x00;
      p[2] = h ? 0x7F : 0x80;
    }
  }
  return bytes;
}

}  // namespace

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> EquivalenceCases() {
  const Generator fm = [](int h, int32_t f) { return Fm(kLeft, kRight, h, f); };
  // A carrier whose amplitude hovers around the threshold: the gate opens and
  // holds the phase many times a block.
  const Generator weak = [](int h, int32_t f) {
    return Fm({0.0009, 9000.0, 1300.0, 0.05, 200.0}, {0.0009, 12000.0, 800.0, 0.02, 440.0}, h, f);
  };
  const Generator silence = [](int, int32_t f) {
    return std::vector<uint8_t>(static_cast<size_t>(f) * kCaptureFrameBytes, 0);
  };
  ChainOptions saturating;
  saturating.saturate = true;
  // The paths with fraction bits, as a first demod runs them: aligned, their matrix
  // saturating whether or not the chain's own saturates.
  ChainOptions fine;
  fine.sumDelay = {50.5, 51.25};
  fine.fineWords = true;
  ChainOptions fineWide = fine;
  fineWide.wide = true;
  ChainOptions fineSaturating = fine;
  fineSaturating.saturate = true;
  return {
      {"Silence", silence, 0, 0, 50, 50, true, true, true, 2},
      {"CarrierAndAudioWithPreGain", fm, 10, 2, 30, 70, true, false, false, 3, kHalfFrames},
      {"NoiseFullScale", Noise, 0, 0, 100, 1, true, true, true, 2},
      {"ExtremesWrapWithPreGain8", Extremes, 0, 8, 100, 100, true, false, true, 2},
      {"ExtremesNoPreGain", Extremes, 3, 0, 7, 9, true, false, false, 1},
      {"ThresholdAtTheCarrierEdge", weak, 60, 3, 40, 60, true, false, true, 2},
      {"ThresholdZeroPassesAnyPower", weak, 0, 0, 40, 60, true, false, false, 1},
      {"GateOff", fm, 10, 2, 30, 70, false, true, true, 2},
      {"SeparationsAtTheEnds", fm, 5, 1, 0, 100, true, false, true, 1},
      {"ShortTail", fm, 10, 2, 30, 70, true, true, true, 3, 1001},
      {"SingleFrame", Noise, 0, 4, 55, 66, true, true, false, 2, 1},
      {"LogOnCarrier", fm, 10, 2, 30, 70, true, true, false, 1, kHalfFrames},
      // A full fractional filter on the left, a short one with no delay line on the right.
      {"FractionalSumDelays", fm, 10, 2, 30, 70, true, true, true, 2, 5000, {{50.5, 7.25}}},
      {"WideBandWithNoise", Noise, 0, 0, 100, 1, true, true, true, 2, 8000, {{44, 50.25}, true}},
      {"WideBandOnCarrier", fm, 10, 2, 30, 70, true, false, false, 2, 5000, {{51, 51}, true}},
      // The documented difference path: on a carrier, with its sum delay's fraction; on noise
      // and the extremes with a fast, low-referenced expander that moves all the time.
      {"DocumentedPathOnCarrier",
       fm,
       10,
       2,
       30,
       70,
       true,
       true,
       true,
       3,
       kHalfFrames,
       {{50.5, 44}, false, {DiffEq::kDocumented}}},
      {"DocumentedPathWideWithNoise",
       Noise,
       0,
       0,
       100,
       1,
       true,
       true,
       false,
       2,
       8000,
       {{44, 51}, true, {DiffEq::kDocumented, 500.0, 40.0, 0.05, 2.0}}},
      {"DocumentedPathExtremes",
       Extremes,
       0,
       8,
       100,
       100,
       true,
       false,
       true,
       2,
       8000,
       {{0, 200}, false, {DiffEq::kDocumented, 2500.0, 40.0, 0.05, 2.0}}},
      // The matrix held at full scale where it would wrap.
      {"SaturatedNoise", Noise, 0, 0, 100, 100, true, false, true, 2, 8000, saturating},
      // Fine words: on a carrier with pre-gain (the low byte moves with it), on a carrier
      // whose low byte weighs most in the carrier path's band-pass and products, the gate
      // at its edge, on full-scale noise and the extremes, where the fine values and the
      // matrix saturate.
      {"FineOnCarrier", fm, 10, 2, 30, 70, true, true, true, 3, kHalfFrames, fine},
      {"FineWeakCarrierAtTheThreshold", weak, 60, 0, 40, 60, true, false, true, 2, 8000, fine},
      {"FineNoiseFullScale", Noise, 0, 0, 100, 100, true, true, false, 2, 8000, fineSaturating},
      {"FineExtremes", Extremes, 0, 0, 100, 100, true, false, true, 2, 8000, fineSaturating},
      {"FineExtremesWithPreGain8", Extremes, 0, 8, 100, 100, true, false, true, 2, 8000, fine},
      {"FineWideShortTail", fm, 10, 0, 30, 70, true, false, false, 3, 1001, fineWide},
  };
}

void ExpectSameAsReference(const Case& c, SimdLevel level, const HalfFn& process) {
  DemodBank fastBank(c.chain, level), refBank(c.chain);
  ASSERT_EQ(fastBank.level(), level);
  ControlPositions positions;
  SetPositions(positions, c);
  Recorder fast, ref;
  const BlockPorts fastPorts{&positions, &fast, &fast};
  const BlockPorts refPorts{&positions, &ref, &ref};
  for (DemodBank* b : {&fastBank, &refBank}) {
    b->carrierGate = c.gate;
    b->logEnabled = c.log;
  }
  for (int h = 0; h < c.halves; ++h) {
    SCOPED_TRACE("half " + std::to_string(h));
    const std::vector<uint8_t> capture = c.capture(h, c.frames);
    // Bytes past the frames must be left alone.
    std::vector<uint8_t> fastOut(static_cast<size_t>(c.frames + 3) * kPlaybackFrameBytes, 0xA5);
    std::vector<uint8_t> refOut = fastOut;
    for (DemodBank* b : {&fastBank, &refBank}) {
      b->autoSepL = c.requests;
      b->autoSepR = c.requests;
      b->auto30k = c.requests;
    }
    const BlockResult f =
        process(fastBank, h % 2, capture.data(), fastOut.data(), fastPorts, c.frames);
    const BlockResult r =
        ProcessHalfPerSample(refBank, h % 2, capture.data(), refOut.data(), refPorts, c.frames);
    ASSERT_EQ(std::memcmp(fastOut.data(), refOut.data(), fastOut.size()), 0);
    EXPECT_EQ(f, r);
    EXPECT_EQ(f.sidePowerSum[0] + f.sidePowerSum[1], f.powerSum);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(fastBank.channel(ch).prevPhase, refBank.channel(ch).prevPhase) << ch;
    }
  }
  EXPECT_EQ(fast.results, ref.results);
  ASSERT_EQ(fast.records.size(), ref.records.size());
  for (size_t i = 0; i < ref.records.size(); ++i) {
    const LogRecord& a = fast.records[i];
    const LogRecord& b = ref.records[i];
    ASSERT_TRUE(a.inSample == b.inSample && a.carrierBand == b.carrierBand &&
                a.scaledSum == b.scaledSum && a.diffTerm == b.diffTerm)
        << "record " << i;
  }
  EXPECT_EQ(ref.records.size(), c.log ? static_cast<size_t>(c.halves) * c.frames : 0u);
}

BlockSettings SettingsOf(const Case& c) {
  return {c.threshold, c.preGain, c.sepL, c.sepR};
}

void SetPositions(ControlPositions& positions, const Case& c) {
  positions.threshold = c.threshold;
  positions.preGain = c.preGain;
  positions.sepL = c.sepL;
  positions.sepR = c.sepR;
}

std::vector<SimdLevel> CpuLevels() {
  std::vector<SimdLevel> levels;
  // Relies on SimdLevel values running from 0 without gaps, in rising order.
  for (int level = 0; level <= static_cast<int>(CpuSimdLevel()); ++level) {
    levels.push_back(static_cast<SimdLevel>(level));
  }
  return levels;
}

// GoogleTest needs unique parameter names without spaces or punctuation, which case names must
// respect.
std::string CaseLevelName(const Case& c, SimdLevel level) {
  return c.name + "_" + SimdLevelName(level);
}

}  // namespace testing
}  // namespace quadrion
