// SPDX-License-Identifier: GPL-2.0-or-later
// The window driving the stream engine on the simulated device.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>

#include "app/needle_gauge.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// Drives the stream through the window's own controls while the simulated device supplies the
// audio, and checks display, demodulator state and device resources together. After a click or
// menu trigger, Pump runs the queued handlers. From there, AdvanceHalves hands over audio,
// WaitPlaybackUnlocks waits for the worker's block, and WaitUntil runs the event loop until the
// result shows, since it may reach the window later than the unlock. ExpectStopped and
// ExpectRunning hold the invariant around starts and stops: the running flag, the button's caption
// and the two menu entries agree.
void ExpectStopped(TQuadrionform& w) {
  EXPECT_FALSE(running);
  EXPECT_EQ(w.btnStartStop->text(), "Start");
  EXPECT_TRUE(w.menuStart->isEnabled());
  EXPECT_FALSE(w.menuStop->isEnabled());
}

void ExpectRunning(TQuadrionform& w) {
  EXPECT_TRUE(running);
  EXPECT_EQ(w.btnStartStop->text(), "Stop");
  EXPECT_FALSE(w.menuStart->isEnabled());
  EXPECT_TRUE(w.menuStop->isEnabled());
}

TEST_F(WindowTest, StartAndStopFromTheButtonAndTheMenu) {
  TQuadrionform& w = Open();
  ExpectStopped(w);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ExpectRunning(w);
  EXPECT_TRUE(sim.CaptureRunning());
  EXPECT_EQ(sim.LastPlaybackGuid(), Guid(1));  // the first device of each list
  EXPECT_EQ(sim.LastCaptureGuid(), Guid(3));
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ExpectStopped(w);
  EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld(), 0);

  w.menuStart->trigger();
  Pump();
  ExpectRunning(w);
  w.menuStop->trigger();
  Pump();
  ExpectStopped(w);
}

TEST_F(WindowTest, TheGaugesFallToZeroAtStop) {
  TQuadrionform& w = Open();
  sim.SetCaptureSource(MusicWithCarrier);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  // Without a gauge off zero first, the zeros checked after the stop would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() != 0; }));
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ExpectStopped(w);
  for (NeedleGauge* g : {w.levCH1, w.levCH2, w.levCH3, w.levCH4}) EXPECT_EQ(g->value(), 0);
  // The worker's last block, handed over as the stream stopped, comes late.
  BlockResult late;
  late.gaugeLevels = {40, 30, 20, 10};
  // Called directly, with the stream already stopped; the levels 40 to 10 must not show, or the
  // gauges would stay up with nothing to bring them down.
  w.BlockFinished(late);
  Pump();
  for (NeedleGauge* g : {w.levCH1, w.levCH2, w.levCH3, w.levCH4}) EXPECT_EQ(g->value(), 0);
}

TEST_F(WindowTest, ALongDeviceNameIsShownWholeInTheOpenedList) {
  const std::string name = "JACK Audio Connection Kit (a long device name)";
  // Added before Open, because the window lists the devices while it is being built.
  sim.AddPlaybackDevice(Guid(9), name, "plug:jack");
  TQuadrionform& w = Open();
  const int item = w.PlayDevList->findText(QString::fromStdString(name));
  ASSERT_GE(item, 0);
  // The box itself stays narrow; the minimum width belongs to the view of the opened list, which
  // must take the full text.
  EXPECT_GE(w.PlayDevList->view()->minimumWidth(),
            w.PlayDevList->fontMetrics().horizontalAdvance(QString::fromStdString(name)));
  EXPECT_EQ(w.PlayDevList->itemData(item, Qt::ToolTipRole).toString().toStdString(), name);
}

TEST_F(WindowTest, AFailedStartKeepsTheStoppedDisplay) {
  for (SimCall call : {SimCall::CaptureCreate, SimCall::CreateCaptureBuffer,
                       SimCall::PlaybackCreate, SimCall::CreateSoundBuffer}) {
    SCOPED_TRACE(static_cast<int>(call));
    TQuadrionform& w = Open();
    // Set only after Open, so that the window is built normally and the start is what fails. Each
    // round of the loop breaks one of the calls, gets a new window and clears the failure again
    // before closing, so the cases do not mix.
    sim.Fail(call);
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
    ExpectStopped(w);
    // The button stays "Start"; a message says that and why the start failed.
    EXPECT_TRUE(ShownErrors().empty());
    ASSERT_NE(w.noticeBox(), nullptr);
    EXPECT_TRUE(w.noticeBox()->isVisible());
    EXPECT_TRUE(w.noticeBox()->text().contains(QStringLiteral("did not start")));
    sim.Fail(call, false);
    window.reset();  // the close sequence releases what the start left held
    EXPECT_EQ(sim.CaptureDevicesHeld() + sim.CaptureBuffersHeld() + sim.PlaybackDevicesHeld() +
                  sim.PlaybackBuffersHeld(),
              0);
  }
}

TEST_F(WindowTest, CarrierLampFollowsTheBlocksAndTheGate) {
  TQuadrionform& w = Open();
  const QColor face = ButtonFaceColour();
  // Double clicks while stopped: green at once, then button face.
  QTest::mouseDClick(w.CD4rader, Qt::LeftButton);
  Pump();
  // The gate is on in a new window, so the first double click turns it off, and off is what green
  // stands for.
  EXPECT_FALSE(demodBank->carrierGate);
  EXPECT_EQ(LampColour(), QColor(0, 128, 0));
  QTest::mouseDClick(w.CD4rader, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(demodBank->carrierGate);
  EXPECT_EQ(LampColour(), face);

  // A block with carrier turns it red.
  sim.SetCaptureSource(MusicWithCarrier);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  ASSERT_TRUE(WaitUntil([&] { return LampColour() == QColor(255, 0, 0); }));

  // Gate off: green, and the next block leaves it alone.
  QTest::mouseDClick(w.CD4rader, Qt::LeftButton);
  Pump();
  EXPECT_EQ(LampColour(), QColor(0, 128, 0));
  // Read before the next half is sent, so that the wait below is for that block and not for one
  // already counted.
  const int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
  Pump();
  EXPECT_EQ(LampColour(), QColor(0, 128, 0));

  // The worker's end switches it to button face whatever the gate.
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ASSERT_TRUE(WaitUntil([&] { return LampColour() == face; }));
}

TEST_F(WindowTest, AutoRequestsMoveTheScrollBarsAfterTheNextBlock) {
  TQuadrionform& w = Open();
  std::vector<uint8_t> capture(kHalfFrames * kCaptureFrameBytes);
  MusicWithCarrier(0, kHalfFrames, capture.data());
  sim.SetCaptureData(capture);

  // What the first block measures, worked out on a bank of its own.
  BlockResult expected;
  {
    DemodBank bank;
    bank.autoSepL = true;
    bank.autoSepR = true;
    bank.auto30k = true;
    std::vector<uint8_t> playback(kHalfFrames * kPlaybackFrameBytes);
    expected = ProcessHalf(bank, 0, capture.data(), playback.data(), BlockPorts{});
  }
  ASSERT_TRUE(expected.sepLPosition && expected.sepRPosition && expected.thresholdPosition);

  // While stopped the requests move nothing.
  for (QPushButton* b : {w.AutosepLch, w.AutosepRch, w.Auto30k}) {
    QTest::mouseClick(b, Qt::LeftButton);
  }
  Pump();
  EXPECT_TRUE(demodBank->autoSepL && demodBank->autoSepR && demodBank->auto30k);
  // The bars start at 0 as there is no settings file, and none goes below it, so a zero sum means
  // that all three are at 0.
  EXPECT_EQ(w.levsepL->value() + w.levsepR->value() + w.lev30k->value(), 0);

  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() != 0 || w.lev30k->value() != 0; }));
  // The measured position may lie outside the bar's range: a result of 120 would show as 100.
  EXPECT_EQ(w.levsepL->value(), std::clamp(*expected.sepLPosition, 0, 100));
  EXPECT_EQ(w.levsepR->value(), std::clamp(*expected.sepRPosition, 0, 100));
  EXPECT_EQ(w.lev30k->value(), std::clamp(*expected.thresholdPosition, 0, 100));
  const NeedleGauge* gauges[] = {w.levCH1, w.levCH2, w.levCH3, w.levCH4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gauges[i]->value(), std::clamp(expected.gaugeLevels[i], 0, 100)) << i;
  }
  // The worker reads the new positions from then on.
  EXPECT_EQ(w.positions().sepL, w.levsepL->value());
  EXPECT_EQ(w.positions().threshold, w.lev30k->value());
  EXPECT_FALSE(demodBank->autoSepL || demodBank->autoSepR || demodBank->auto30k);
  w.levgain->setValue(5);
  EXPECT_EQ(w.positions().preGain, 5);
}

// Switching the log off while the stream runs: every line is complete and the
// file stays as it is while the stream goes on.
// A log that cannot be made says so and leaves the box cleared; once the
// way is free, ticking it again starts the log.
TEST_F(WindowTest, ADiagnosticLogThatCannotBeWrittenIsToldAndTheBoxCleared) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::create_directory(dir.File("test.csv"));  // fails for root as well
  TQuadrionform& w = Open();
  w.Debug1->trigger();
  Pump();
  QTest::mouseClick(w.SaveEn, Qt::LeftButton);
  Pump();
  EXPECT_FALSE(demodBank->logEnabled);
  EXPECT_FALSE(w.SaveEn->isChecked());
  ASSERT_NE(w.noticeBox(), nullptr);
  EXPECT_TRUE(w.noticeBox()->isVisible());
  EXPECT_TRUE(w.noticeBox()->text().contains(QString::fromStdString(dir.File("test.csv")) +
                                             ": Is a directory"))
      << w.noticeBox()->text().toStdString();
  std::filesystem::remove(dir.File("test.csv"));
  QTest::mouseClick(w.SaveEn, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(demodBank->logEnabled);
  EXPECT_TRUE(w.SaveEn->isChecked());
  QTest::mouseClick(w.SaveEn, Qt::LeftButton);
  Pump();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(ShownErrors().empty());
}

// Switching the log off while the stream runs: every line is complete and the
// file stays as it is while the stream goes on.
TEST_F(WindowTest, DiagnosticLogSwitchedOffMidStream) {
  const auto previous = std::filesystem::current_path();
  // The log goes to test.csv in the current directory, so the test moves into its own folder first
  // and returns once the stream has stopped.
  std::filesystem::current_path(dir.path());
  TQuadrionform& w = Open();

  w.Debug1->trigger();
  w.Debug1->trigger();  // twice: still visible, nothing else
  Pump();
  EXPECT_TRUE(w.SaveEn->isVisible());
  EXPECT_FALSE(w.SaveEn->isChecked());
  EXPECT_FALSE(demodBank->logEnabled);

  QTest::mouseClick(w.SaveEn, Qt::LeftButton);
  Pump();
  ASSERT_TRUE(demodBank->logEnabled);
  const std::string path = dir.File("test.csv");
  EXPECT_EQ(ReadBytes(path), "");

  sim.SetCaptureSource(MusicWithCarrier);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  sim.StartClock(960, 8.0);
  // The clock sends audio without AdvanceHalves. Two finished blocks before the switch-off are
  // what the line count at the end rests on.
  ASSERT_TRUE(WaitUntil([&] { return sim.PlaybackUnlocks() >= 2; }));
  QTest::mouseClick(w.SaveEn, Qt::LeftButton);  // cleared in the middle of some block
  Pump();
  EXPECT_FALSE(demodBank->logEnabled);
  const std::string bytes = ReadBytes(path);
  const int64_t unlocks = sim.PlaybackUnlocks();
  // Two more blocks, since the first may have been under way when the count was read; the second
  // comes wholly after the snapshot of the file.
  ASSERT_TRUE(WaitUntil([&] { return sim.PlaybackUnlocks() >= unlocks + 2; }));
  EXPECT_EQ(ReadBytes(path), bytes);
  sim.StopClock();
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  std::filesystem::current_path(previous);

  size_t lines = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t end = bytes.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "last line cut short";
    int a, b, c, d;
    char tail;
    const std::string line = bytes.substr(pos, end - pos);
    // The trailing %c catches anything after the fourth number. "1,2,3,4" converts 4 fields and
    // passes, while "1,2,3,4x" gives 5 and "1,2,3" gives 3, so both fail.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d%c", &a, &b, &c, &d, &tail), 4) << line;
    ++lines;
    pos = end + 2;
  }
  EXPECT_GE(lines, static_cast<size_t>(2 * kHalfFrames));
}

// A window whose running display notes whether the demodulator still existed
// when the stream reported itself stopped.
class SpyWindow : public TQuadrionform {
 public:
  using TQuadrionform::TQuadrionform;
  // Looks at the pointer before the base class does its part, and only when a stop is reported, so
  // a start adds no entry.
  void ShowRunning(bool isRunning) override {
    if (!isRunning) bankAtStop.push_back(demodBank != nullptr);
    TQuadrionform::ShowRunning(isRunning);
  }
  std::vector<bool> bankAtStop;
};

TEST_F(WindowTest, ClosingWhileRunningStopsTheStreamBeforeReleasingTheDemodulator) {
  for (bool fromMenu : {true, false}) {
    SCOPED_TRACE(fromMenu ? "File > Close" : "close box");
    // Open() makes a plain TQuadrionform, so the spy is built by hand; the fixture's pointer owns
    // it from the reset on, and this one only gives access to the spy's own members.
    auto* spy = new SpyWindow(sim, ExecutablePath());
    window.reset(spy);
    spy->SetStopPause(std::chrono::milliseconds(20));
    spy->show();
    sim.SetCaptureSource(MusicWithCarrier);
    const int64_t before = sim.PlaybackUnlocks();
    QTest::mouseClick(spy->btnStartStop, Qt::LeftButton);
    Pump();
    ASSERT_TRUE(running);
    sim.StartClock(960, 8.0);  // blocks keep coming while the window closes
    ASSERT_TRUE(WaitUntil([&] { return sim.PlaybackUnlocks() >= before + 1; }));
    spy->bankAtStop.clear();
    if (fromMenu) {
      spy->menuClose->trigger();
      Pump();
    } else {
      // Takes effect before it returns, whereas the menu's handler waits in the event queue and
      // needs Pump.
      spy->close();
    }
    EXPECT_FALSE(spy->isVisible());
    EXPECT_FALSE(running);
    EXPECT_EQ(demodBank, nullptr);
    // One entry, and true: a second stop report fails the test just as a missing demodulator
    // would.
    EXPECT_EQ(spy->bankAtStop, std::vector<bool>{true});
    EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld(), 0);
    const int64_t after = sim.PlaybackUnlocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The clock is still running here, so a stream left alive would have had the pause in which to
    // raise the count.
    EXPECT_EQ(sim.PlaybackUnlocks(), after);  // no block after the close
    sim.StopClock();
    Pump();
    window.reset();
  }
}

}  // namespace
}  // namespace quadrion::testing
