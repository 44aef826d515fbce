// SPDX-License-Identifier: GPL-2.0-or-later
// File > Calibrate alignment on the running stream: a CD-4 signal of known
// alignment ends with that delay on each side (or the side's own delay where
// its signal cannot tell), applied between two halves so that the output goes
// from the default chain's straight to the calibrated chain's; Store config
// keeps it; a stop before the recording is full cancels it.
#include <QMessageBox>
#include <filesystem>
#include <iostream>
#include <optional>

#include "demod/alignment_run.h"
#include "offline/synth.h"
#include "settings/chain_settings.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

using offline::kLf;
using offline::kLr;
using offline::kRf;
using offline::kRr;

std::vector<uint8_t> CaptureBytes(const offline::SynthSpec& spec) {
  offline::Synthesiser synth(spec);
  std::vector<int32_t> words(static_cast<size_t>(synth.frames()) * 2);
  synth.Generate(words.data(), static_cast<int32_t>(synth.frames()));
  std::vector<uint8_t> bytes(words.size() * 3);
  for (size_t i = 0; i < words.size(); ++i) WriteSample24(words[i], &bytes[3 * i]);
  return bytes;
}

// The offline chain of `chain` over all of `capture`, as the window's stream runs it.
std::vector<uint8_t> Offline(const ChainOptions& chain, const std::vector<uint8_t>& capture,
                             const ControlPositions& positions) {
  DemodBank bank(chain);
  const int64_t frames = static_cast<int64_t>(capture.size()) / kCaptureFrameBytes;
  std::vector<uint8_t> out(static_cast<size_t>(frames) * kPlaybackFrameBytes);
  int k = 0;
  for (int64_t done = 0; done + kHalfFrames <= frames; done += kHalfFrames, k ^= 1) {
    ProcessHalf(bank, k, &capture[done * kCaptureFrameBytes], &out[done * kPlaybackFrameBytes],
                {&positions, nullptr, nullptr, nullptr});
  }
  return out;
}

// Two units of the chain's 16-bit arithmetic, in 24-bit units.
constexpr int32_t kRoundingUnits = 2 * 256;

class CalibrationTest : public WindowTest {
 protected:
  // One half captured, demodulated and handed to the window.
  void Half() {
    const int64_t unlocks = sim.PlaybackUnlocks();
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
    Pump();
  }
  TQuadrionform& OpenAndStart() {
    TQuadrionform& w = Open();
    w.lev30k->setValue(5);
    w.levsepL->setValue(offline::kNominalSeparation);
    w.levsepR->setValue(offline::kNominalSeparation);
    w.menuStart->trigger();
    Pump();
    EXPECT_TRUE(running);
    return w;
  }
};

TEST_F(CalibrationTest, EndsWithEachSidesAlignmentAppliedBetweenTwoHalvesAndStored) {
  struct Row {
    const char* what;
    std::vector<offline::PinkComponent> pink;
    std::array<std::optional<double>, 2> truth;  // empty: declined, the side keeps 44
  };
  const Row rows[] = {
      {"programme on both sides",
       {{kLf, -20}, {kLr, -30}, {kRf, -20}, {kRr, -30}},
       {kAlignedSumDelay, kAlignedSumDelay}},
      {"front and rear in different bands on the left, the right silent",
       {{kLf, -20, 20, 2500}, {kLr, -20, 2500, 20000}},
       {kAlignedSumDelay, std::nullopt}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    offline::SynthSpec spec;
    spec.seconds = TQuadrionform::kCalibrationSeconds + 6;
    spec.pink = r.pink;
    const std::vector<uint8_t> capture = CaptureBytes(spec);
    sim.SetCaptureData(capture);
    TQuadrionform& w = OpenAndStart();
    EXPECT_TRUE(w.menuCalibrate->isEnabled());
    for (int h = 0; h < 2; ++h) Half();

    w.menuCalibrate->trigger();
    Pump();
    EXPECT_TRUE(w.calibrating());
    EXPECT_FALSE(w.menuCalibrate->isEnabled());
    for (int h = 0; h < 48; ++h) Half();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Quadrion – Calibrating… 12 s of 30"));
    EXPECT_EQ(w.chainOptions(), ChainOptions{});  // nothing applied while it records
    int halves = 48;
    for (; halves < TQuadrionform::kCalibrationSeconds * 4; ++halves) Half();
    const auto measuring = std::chrono::steady_clock::now();
    // A guard against a hang, not a speed check: under a sanitizer on a busy
    // machine the measurement of 30 s of signal can take a minute.
    ASSERT_TRUE(WaitUntil([&] { return !w.windowTitle().endsWith("measuring"); },
                          std::chrono::seconds(240)));
    const double measured =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - measuring).count();
    while (w.calibrating() && halves < TQuadrionform::kCalibrationSeconds * 4 + 8) {
      Half();
      ++halves;
    }
    ASSERT_FALSE(w.calibrating());
    std::cout << "[          ] " << r.what << ": measured in " << measured << " s, applied "
              << halves - TQuadrionform::kCalibrationSeconds * 4 << " halves after the "
              << "recording; left " << w.chainOptions().sumDelay[0] << ", right "
              << w.chainOptions().sumDelay[1] << "\n";
    for (int side = 0; side < 2; ++side) {
      const double delay = w.chainOptions().sumDelay[side];
      if (r.truth[side]) {
        EXPECT_NEAR(delay, *r.truth[side], 0.1) << side;
      } else {
        EXPECT_EQ(delay, kSumDelayLength) << side;
      }
    }
    ASSERT_NE(w.calibrationBox(), nullptr);
    EXPECT_EQ(w.calibrationBox()->text().contains(QStringLiteral("- (")), !r.truth[1]);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quadrion"));
    EXPECT_TRUE(w.menuCalibrate->isEnabled());
    for (int h = 0; h < 4; ++h) Half();

    // Every half played is the default chain's, bit for bit, until the switch
    // and the calibrated chain's from then on (but for the rounding that the
    // filters' recursions carry from a different past).
    w.menuStop->trigger();
    Pump();
    const std::vector<uint8_t> played = sim.Played();
    const std::vector<uint8_t> before = Offline(ChainOptions{}, capture, w.positions());
    const std::vector<uint8_t> after = Offline(w.chainOptions(), capture, w.positions());
    const size_t halfBytes = size_t{kHalfFrames} * kPlaybackFrameBytes;
    // The largest difference of a played half from a chain's, in 24-bit units.
    auto worst = [&](const std::vector<uint8_t>& chain, size_t at, size_t from) {
      int32_t w = 0;
      for (size_t i = 0; i < halfBytes; i += 3) {
        w = std::max(w, std::abs((ReadSample24(&played[from + i]) >> 8) -
                                 (ReadSample24(&chain[at + i]) >> 8)));
      }
      return w;
    };
    // Where the stream's first half starts in what was played.
    std::optional<size_t> lead;
    for (size_t from = 0; from + halfBytes <= played.size() && !lead; from += halfBytes) {
      if (worst(before, 0, from) == 0) lead = from;
    }
    ASSERT_TRUE(lead);
    int defaultHalves = 0, calibratedHalves = 0;
    for (size_t at = 0; *lead + at + halfBytes <= played.size(); at += halfBytes) {
      if (calibratedHalves == 0 && worst(before, at, *lead + at) == 0) {
        ++defaultHalves;
      } else {
        EXPECT_LE(worst(after, at, *lead + at), kRoundingUnits) << "half " << at / halfBytes;
        ++calibratedHalves;
      }
    }
    EXPECT_GE(defaultHalves, TQuadrionform::kCalibrationSeconds * 4);
    EXPECT_GE(calibratedHalves, 3);

    w.menuStoreConfigClick();
    const StoredChainSettings keys = ReadChainSettings(w.settingsFileName());
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(keys.sumDelay[side]) << side;
      EXPECT_NEAR(*keys.sumDelay[side], w.chainOptions().sumDelay[side], 0.005) << side;
    }
    // The next row starts from the default chain again.
    const std::string stored = w.settingsFileName();
    window.reset();
    std::filesystem::remove(stored);
  }
}

// A record cut as the format is documented, its left front playing alone in
// tone bands at two levels: the calibration finds the documented difference
// path, applies it with the delays, says so in its result and the title, and
// Store config keeps it.
TEST_F(CalibrationTest, FindsTheDifferencePathTheRecordWasCutWith) {
  offline::SynthSpec spec;
  spec.format = offline::RecordFormat::kDocumented;
  double t = 0;
  while (t < TQuadrionform::kCalibrationSeconds + 6) {
    for (const double level : {-10.0, -30.0}) {
      for (const double hz : {100.0, 1000.0, 3000.0}) {
        spec.components.push_back({kLf, hz, hz, offline::ReferenceDbfs(spec, level), t, t + 0.6});
        t += 0.6;
      }
    }
  }
  spec.seconds = t;
  sim.SetCaptureData(CaptureBytes(spec));
  TQuadrionform& w = OpenAndStart();
  EXPECT_TRUE(w.menuDiffSpecified->isChecked());
  w.menuCalibrate->trigger();
  Pump();
  int halves = 0;
  for (; halves < TQuadrionform::kCalibrationSeconds * 4; ++halves) Half();
  ASSERT_TRUE(
      WaitUntil([&] { return !w.windowTitle().endsWith("measuring"); }, std::chrono::seconds(240)));
  while (w.calibrating() && halves < TQuadrionform::kCalibrationSeconds * 4 + 8) {
    Half();
    ++halves;
  }
  ASSERT_FALSE(w.calibrating());
  ASSERT_NE(w.calibrationBox(), nullptr);
  EXPECT_TRUE(w.calibrationBox()->text().contains("difference path documented"))
      << w.calibrationBox()->text().toStdString();
  EXPECT_EQ(w.chainOptions().diffPath.eq, DiffEq::kDocumented);
  EXPECT_TRUE(w.windowTitle().contains("documented difference path"))
      << w.windowTitle().toStdString();
  w.menuStoreConfig->trigger();
  Pump();
  const std::string stored = ReadBytes(w.settingsFileName());
  EXPECT_NE(stored.find("DiffEq=documented"), std::string::npos) << stored;
}

TEST_F(CalibrationTest, AStopBeforeTheRecordingIsFullCancelsIt) {
  sim.SetCaptureSource(MusicWithCarrier);
  TQuadrionform& w = OpenAndStart();
  w.menuCalibrate->trigger();
  Pump();
  for (int h = 0; h < 8; ++h) Half();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Quadrion – Calibrating… 2 s of 30"));
  w.menuStop->trigger();
  Pump();
  EXPECT_FALSE(w.calibrating());
  EXPECT_FALSE(w.menuCalibrate->isEnabled());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Quadrion"));
  ASSERT_NE(w.calibrationBox(), nullptr);
  EXPECT_TRUE(w.calibrationBox()->text().contains(QStringLiteral("cancelled")));
  EXPECT_EQ(w.chainOptions(), ChainOptions{});
  // Nothing measured, nothing stored.
  w.menuStoreConfigClick();
  const StoredChainSettings stored = ReadChainSettings(w.settingsFileName());
  EXPECT_FALSE(stored.sumDelay[0] || stored.sumDelay[1]);

  // A new run calibrates afresh.
  w.menuStart->trigger();
  Pump();
  EXPECT_TRUE(w.menuCalibrate->isEnabled());
  w.menuCalibrate->trigger();
  Pump();
  Half();
  EXPECT_TRUE(w.calibrating());
  w.menuStop->trigger();
  Pump();
  EXPECT_FALSE(w.calibrating());
}

}  // namespace
}  // namespace quadrion::testing
