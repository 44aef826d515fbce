// SPDX-License-Identifier: GPL-2.0-or-later
// The window when the sound server falters under a running stream.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/needle_gauge.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// Starts the stream and lets one block through.
void StartAndRunABlock(TQuadrionform& w, SimSoundSystem& sim) {
  sim.SetCaptureSource(MusicWithCarrier);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  const int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
}

TEST_F(WindowTest, AStallThatEndsIsRiddenOutAndItsGapNotedInTheTitle) {
  TQuadrionform& w = Open();
  StartAndRunABlock(w, sim);
  sim.StallCapture(3200);
  sim.AdvanceHalves(1);
  ASSERT_TRUE(WaitUntil([&] { return w.windowTitle().contains("gap"); }));
  EXPECT_TRUE(w.windowTitle().contains("a gap of 3.2 s in the sound"))
      << w.windowTitle().toStdString();
  EXPECT_TRUE(running);
  EXPECT_EQ(w.btnStartStop->text(), "Stop");
  EXPECT_EQ(w.noticeBox(), nullptr);
  // Started afresh on the same devices, and it runs on.
  EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld(), 2);
  const int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(2);
  EXPECT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 2));
  // The user's Stop ends the note.
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  EXPECT_EQ(w.windowTitle(), "Quadrion");
}

TEST_F(WindowTest, ALostServerIsWaitedForOnlyWhenTheSettingsAskAndOnlyForAServer) {
  struct Case {
    const char* name;
    bool resume;
    bool serverLost;
    bool waits;
  };
  const Case cases[] = {
      {"asked, server lost", true, true, true},
      {"not asked", false, true, false},
      {"asked, but the device went", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(SettingsPath(), c.resume ? "[Setting]\nResumeAfterServerLoss=1\n" : "[Setting]\n");
    TQuadrionform& w = Open();
    EXPECT_EQ(w.resumeAfterServerLoss, c.resume);
    StartAndRunABlock(w, sim);
    sim.LoseCapture("Capture device \"hw:line\" stopped: gone", c.serverLost);
    ASSERT_TRUE(WaitUntil([&] { return w.btnStartStop->text() == "Start"; }));
    Pump();
    EXPECT_EQ(w.waitingForServer(), c.waits);
    EXPECT_EQ(w.windowTitle().contains("waiting for the sound server"), c.waits);
    EXPECT_EQ(w.noticeBox() != nullptr && w.noticeBox()->isVisible(), !c.waits);
    for (NeedleGauge* g : {w.levCH1, w.levCH2, w.levCH3, w.levCH4}) EXPECT_EQ(g->value(), 0);
    if (!c.waits) continue;
    // The server is back (the simulated devices open again): the next try resumes.
    ASSERT_TRUE(WaitUntil([&] { return bool(running); }, std::chrono::seconds(10)));
    Pump();
    EXPECT_FALSE(w.waitingForServer());
    EXPECT_EQ(w.btnStartStop->text(), "Stop");
    EXPECT_TRUE(w.windowTitle().contains("resumed at")) << w.windowTitle().toStdString();
    EXPECT_EQ(w.noticeBox(), nullptr);
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
  }
}

TEST_F(WindowTest, WhileTheServerIsAwayAFailedTryIsNotToldAndTheUsersStartEndsTheWait) {
  WriteBytes(SettingsPath(), "[Setting]\nResumeAfterServerLoss=1\n");
  TQuadrionform& w = Open();
  StartAndRunABlock(w, sim);
  sim.Fail(SimCall::CaptureCreate);  // the server is still away
  sim.LoseCapture("Capture device \"hw:line\" stopped: gone", true);
  ASSERT_TRUE(WaitUntil([&] { return w.waitingForServer(); }));
  QTest::qWait(2500);  // one try, which fails
  EXPECT_TRUE(w.waitingForServer());
  EXPECT_EQ(w.noticeBox(), nullptr);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);  // the user's own start: it fails and says so
  Pump();
  EXPECT_FALSE(w.waitingForServer());
  ASSERT_NE(w.noticeBox(), nullptr);
  EXPECT_TRUE(w.noticeBox()->isVisible());
  sim.Fail(SimCall::CaptureCreate, false);
}

}  // namespace
}  // namespace quadrion::testing
