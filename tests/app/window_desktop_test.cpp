// SPDX-License-Identifier: GPL-2.0-or-later
// What the window does beyond its layout on a desktop: Help and About, the
// icon, the quit shortcut and Alt+F; the message when the carrier is missing
// from the sound; the stop and message when a device goes away.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>

#include "app/about_text.h"
#include "app/analysis_window.h"
#include "app/command_line.h"
#include "app/needle_gauge.h"
#include "demod/carrier_watch.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// The left and right tones of MusicWithCarrier without the carrier: what a
// 48 kHz stage on the way leaves of a CD-4 groove.
void MusicWithoutCarrier(int64_t firstFrame, int32_t frames, uint8_t* out) {
  for (int32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(firstFrame + i) / 96000.0;
    WriteSample24(static_cast<int32_t>(0.25 * std::sin(2 * M_PI * 1000 * t) * 8388607) * 256,
                  out + i * 6);
    WriteSample24(static_cast<int32_t>(0.2 * std::sin(2 * M_PI * 2000 * t) * 8388607) * 256,
                  out + i * 6 + 3);
  }
}

TEST_F(WindowTest, HelpAboutIconAndAltF) {
  TQuadrionform& w = Open();
  EXPECT_FALSE(w.windowIcon().pixmap(32, 32).isNull());  // the SVG icon draws

  ASSERT_EQ(w.menuBar()->actions().size(), 2);
  EXPECT_EQ(w.menuBar()->actions()[1], w.Help1->menuAction());
  EXPECT_EQ(w.Help1->title(), "&Help");
  EXPECT_EQ(w.Help1->actions(), QList<QAction*>{w.menuAbout});
  w.menuAbout->trigger();
  Pump();
  auto* about = w.findChild<QMessageBox*>("aboutBox");
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(about->text().contains(QStringLiteral("Quadrion " QUADRION_TEST_VERSION)));
  EXPECT_TRUE(about->text().contains("GPL-2.0-or-later"));
  EXPECT_TRUE(about->text().contains("README"));
  about->close();

  // Alt+F opens the File menu (shortcuts reach the active window).
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil([&] { return w.File1->isVisible(); }, std::chrono::seconds(5)));
  QTest::keyClick(w.File1, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !w.File1->isVisible(); }, std::chrono::seconds(5)));
}

// The About box names the installed copyright file where the install put it
// beside the executable, and the source's LICENSE for a build tree.
TEST(AboutText, PointsToTheInstalledCopyrightFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("usr/bin"));
  std::filesystem::create_directories(dir.File("usr/share/doc/quadrion"));
  EXPECT_TRUE(AboutText(dir.File("usr/bin/quadrion")).contains("LICENSE"));
  WriteBytes(dir.File("usr/share/doc/quadrion/copyright"), "Format: \n");
  const QString text = AboutText(dir.File("usr/bin/quadrion"));
  EXPECT_TRUE(text.contains(QString::fromStdString(dir.File("usr/share/doc/quadrion/copyright"))))
      << text.toStdString();
  EXPECT_FALSE(text.contains("LICENSE"));
}

// `quadrion FILE...`, as a file manager's "Open with" runs it: each file in
// an analysis window of its own beside the main window.
TEST_F(WindowTest, FilesOnTheCommandLineOpenInAnalysisWindows) {
  const std::string a = dir.File("a side.flac"), b = dir.File("b.wav");
  WriteBytes(a, "x");
  WriteBytes(b, "x");
  const WindowCommandLine line = ReadWindowCommandLine({"-style", "fusion", a, "--", "-b.wav"});
  ASSERT_EQ(line.action, WindowCommandLine::Action::kRun);
  EXPECT_EQ(line.files, (std::vector<std::string>{a, "-b.wav"}));
  QStringList titles;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<AnalysisWindow*>(w) != nullptr && w->isVisible()) titles << w->windowTitle();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<TQuadrionform*>(w) != nullptr) w->close();
    }
  });
  EXPECT_EQ(RunQuadrion(*qobject_cast<Application*>(qApp), sim, ExecutablePath(), {a, b}), 0);
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"a side.flac - analysis", "b.wav - analysis"}));
}

TEST(WindowCommandLine, HelpVersionAndWhatIsNoOption) {
  struct Case {
    std::vector<std::string> args;
    WindowCommandLine::Action action;
  };
  const Case cases[] = {
      {{"--help"}, WindowCommandLine::Action::kHelp},
      {{"side.flac", "-h"}, WindowCommandLine::Action::kHelp},
      {{"--version"}, WindowCommandLine::Action::kVersion},
      {{"--platform", "offscreen", "-reverse"}, WindowCommandLine::Action::kRun},
      {{"--wide"}, WindowCommandLine::Action::kError},
      {{"--", "--wide"}, WindowCommandLine::Action::kRun},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadWindowCommandLine(c.args).action, c.action) << c.args[0];
  }
  EXPECT_NE(WindowHelpText().find("quadrion-cli demod"), std::string::npos);
}

TEST_F(WindowTest, TheQuitShortcutClosesTheWindowAsCloseDoes) {
  TQuadrionform& w = Open();
  const QKeySequence quit = w.quitShortcut->shortcut();
  EXPECT_TRUE(QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()
                  ? quit == QKeySequence(Qt::CTRL | Qt::Key_Q)
                  : quit == QKeySequence(QKeySequence::Quit));
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);  // while running too
  Pump();
  ASSERT_TRUE(running);
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keySequence(&w, quit);
  Pump();
  EXPECT_FALSE(running);
  EXPECT_EQ(demodBank, nullptr);
  EXPECT_FALSE(w.isVisible());
}

// A sound server left at 48 kHz: its warning at Start is not replaced by the
// generic missing-carrier box, and its button applies the session's own fix
// (asking the server for 96 kHz) and says what it did.
TEST_F(WindowTest, TheRateWarningStaysAndItsButtonAsksTheServer) {
  std::filesystem::create_directories(dir.File("config/quadrion"));
  WriteBytes(UserSettingsPath(), "[Setting]\nAskServerFor96k=0\n");
  sim.SetRateWarning(
      "PipeWire runs its graph at 48000 Hz, so the 96000 Hz stream of \"default\" is "
      "resampled and loses its 30 kHz carrier: the four outputs will not be separated");
  sim.SetCaptureSource(MusicWithoutCarrier);
  TQuadrionform& w = Open();
  EXPECT_FALSE(sim.ServerRateAsked());
  w.levsepL->setValue(50);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ASSERT_NE(w.noticeBox(), nullptr);
  const QString warning = w.noticeBox()->text();
  EXPECT_TRUE(warning.contains("is resampled")) << warning.toStdString();
  ASSERT_NE(w.noticeFixButton(), nullptr);
  EXPECT_TRUE(w.noticeFixButton()->isVisible());
  EXPECT_EQ(w.noticeFixButton()->text(), "Ask the sound server for 96 kHz");
  // A second of sound without the carrier: the warning says why already.
  const int64_t unlocks = sim.PlaybackUnlocks();
  for (int32_t b = 1; b <= CarrierWatch::kBlocksInARow + 1; ++b) {
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + b));
  }
  ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() != 0; }));
  Pump();
  EXPECT_EQ(w.noticeBox()->text(), warning);

  w.noticeFixButton()->click();
  Pump();
  EXPECT_TRUE(sim.ServerRateAsked());
  EXPECT_TRUE(w.askServerRate);
  EXPECT_TRUE(running);
  EXPECT_TRUE(w.noticeBox()->text().contains("now asks the sound server for 96000 Hz"))
      << w.noticeBox()->text().toStdString();
  EXPECT_TRUE(w.noticeBox()->text().contains("started again"));
  EXPECT_FALSE(w.noticeFixButton()->isVisible());
  EXPECT_TRUE(w.statusLine->toolTip().contains("AskServerFor96k=1"));
}

TEST_F(WindowTest, SoundWithoutCarrierIsSaidOncePerRun) {
  struct Case {
    const char* name;
    SimCaptureSource source;
    bool warned;
  };
  const Case cases[] = {{"music with its carrier", MusicWithCarrier, false},
                        {"the same music without it", MusicWithoutCarrier, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuadrionform& w = Open();
    sim.SetCaptureSource(c.source);
    w.levsepL->setValue(50);  // the gauges show the sum term
    w.levsepR->setValue(50);
    for (int run = 0; run < 2; ++run) {
      QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
      Pump();
      const int64_t unlocks = sim.PlaybackUnlocks();
      // One block short of a second, then the block that completes it. A
      // half at a time: the half events do not count, so a half 0 that comes
      // again before the worker has taken the first would be served once.
      for (int32_t b = 1; b < CarrierWatch::kBlocksInARow; ++b) {
        sim.AdvanceHalves(1);
        ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + b));
      }
      Pump();
      if (run == 0) {
        EXPECT_EQ(w.noticeBox(), nullptr);
      }
      sim.AdvanceHalves(1);
      ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + CarrierWatch::kBlocksInARow));
      ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() != 0; }));
      Pump();
      EXPECT_EQ(w.noticeBox() != nullptr && w.noticeBox()->isVisible(), c.warned);
      EXPECT_EQ(!w.CD4rader->toolTip().isEmpty(), c.warned);
      if (c.warned) {
        EXPECT_EQ(w.noticeBox()->text(), TQuadrionform::NoCarrierText());
        EXPECT_TRUE(w.noticeBox()->text().contains("clock.force-rate 96000"));
        EXPECT_TRUE(w.noticeBox()->text().contains("default.clock.allowed-rates"));
        EXPECT_TRUE(w.noticeBox()->text().contains("avoid-resampling"));
        w.noticeBox()->close();  // dismissed: a second run says it again
      }
      QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
      Pump();
    }
    EXPECT_EQ(w.noticeBox() != nullptr && w.noticeBox()->isVisible(), false);
  }
}

TEST_F(WindowTest, ADeviceThatGoesAwayStopsTheStreamWithAMessage) {
  const std::pair<bool, const char*> cases[] = {
      {true, "Capture device \"hw:line\" stopped: No such device"},
      {false, "Playback device \"hw:A\" stopped: File descriptor in bad state"}};
  for (const auto& [capture, why] : cases) {
    SCOPED_TRACE(why);
    TQuadrionform& w = Open();
    sim.SetCaptureSource(MusicWithCarrier);
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
    const int64_t unlocks = sim.PlaybackUnlocks();
    sim.AdvanceHalves(1);
    ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
    ASSERT_TRUE(WaitUntil([&] { return w.levCH1->value() != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return LampColour() == QColor(255, 0, 0); }));

    if (capture) {
      sim.LoseCapture(why);  // the worker wakes at once
    } else {
      sim.LosePlayback(why);
      sim.AdvanceHalves(1);  // found at the next half
    }
    ASSERT_TRUE(WaitUntil([&] { return w.btnStartStop->text() == "Start"; }));
    EXPECT_FALSE(running);
    EXPECT_TRUE(w.menuStart->isEnabled());
    EXPECT_FALSE(w.menuStop->isEnabled());
    for (NeedleGauge* g : {w.levCH1, w.levCH2, w.levCH3, w.levCH4}) EXPECT_EQ(g->value(), 0);
    EXPECT_TRUE(WaitUntil([&] { return LampColour() == ButtonFaceColour(); }));
    EXPECT_EQ(sim.CaptureBuffersHeld() + sim.PlaybackBuffersHeld() + sim.CaptureDevicesHeld() +
                  sim.PlaybackDevicesHeld(),
              0);
    ASSERT_NE(w.noticeBox(), nullptr);
    EXPECT_TRUE(w.noticeBox()->isVisible());
    EXPECT_TRUE(w.noticeBox()->text().contains(QString::fromUtf8(why)));
    EXPECT_TRUE(ShownErrors().empty());

    // A later start works.
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
    EXPECT_TRUE(running);
    QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
    Pump();
  }
}

}  // namespace
}  // namespace quadrion::testing
