// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file's extra keys choose the chain the window runs, and File >
// Carrier shows each side's carrier and its band while the stream runs.
#include "app/carrier_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPushButton>

#include "app/carrier_plot.h"
#include "app/window_placement.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

TEST_F(WindowTest, ExtraSettingsKeysChooseTheChain) {
  TQuadrionform& plain = Open();
  EXPECT_TRUE(plain.chainOptions().IsDefault());
  EXPECT_FALSE(demodBank->channel(0).sumFraction);
  EXPECT_EQ(demodBank->channel(0).sumDelay.length(), kSumDelayLength);

  WriteBytes(SettingsPath(), "[Setting]\nLev30k=20\nSumDelay=50.5\nSumDelayRight=51\nWide=1\n");
  TQuadrionform& w = Open();
  EXPECT_EQ(w.lev30k->value(), 20);
  EXPECT_EQ(w.chainOptions().sumDelay, (std::array<double, 2>{50.5, 51.0}));
  EXPECT_TRUE(w.chainOptions().wide);
  EXPECT_TRUE(demodBank->channel(0).sumFraction);
  EXPECT_FALSE(demodBank->channel(1).sumFraction);
  EXPECT_EQ(demodBank->channel(1).sumDelay.length(), 51);
  // Store config writes the six keys and keeps the extra ones.
  w.menuStoreConfig->trigger();
  Pump();
  const std::string stored = ReadBytes(SettingsPath());
  EXPECT_NE(stored.find("SumDelay=50.5\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Wide=1\n"), std::string::npos) << stored;
}

TEST_F(WindowTest, CarrierWindowShowsEachSidesLevelAndBand) {
  TQuadrionform& w = Open();
  EXPECT_EQ(w.menuCarrier->text(), "Carrier");
  EXPECT_FALSE(w.carrierWindow());
  w.menuCarrier->trigger();
  Pump();
  CarrierWindow* c = w.carrierWindow();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(c->leftLevel->text(), "left  stopped");
  const QImage empty = c->plot->grab().toImage();

  std::vector<uint8_t> capture(kHalfFrames * kCaptureFrameBytes);
  MusicWithCarrier(0, kHalfFrames, capture.data());
  sim.SetCaptureData(capture);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(1));
  ASSERT_TRUE(WaitUntil([&] { return c->leftLevel->text() != "left  stopped"; }));
  // The carrier of MusicWithCarrier has a peak of 0.08: -21.9 dBFS.
  EXPECT_EQ(c->leftLevel->text(), "left  -21.9 dBFS");
  EXPECT_EQ(c->rightLevel->text(), "right  -21.9 dBFS");
  // The spectrum is drawn: the plot holds coloured pixels, which the empty grid
  // (white, grey, black) does not.
  const QImage plot = c->plot->grab().toImage();
  int coloured = 0;
  for (int y = 0; y < plot.height(); ++y) {
    for (int x = 0; x < plot.width(); ++x) coloured += plot.pixelColor(x, y).saturation() > 80;
  }
  EXPECT_GT(coloured, plot.width() / 2);
  // Stopped, the window shows no levels and no spectrum rather than the last block's.
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  EXPECT_EQ(c->leftLevel->text(), "left  stopped");
  EXPECT_EQ(c->rightLevel->text(), "right  stopped");
  EXPECT_EQ(c->plot->grab().toImage(), empty);
}

TEST_F(WindowTest, TheSpectrumsFrequencyLabelsAreNotCutAtTheEdge) {
  TQuadrionform& w = Open();
  w.menuCarrier->trigger();
  Pump();
  CarrierWindow* c = w.carrierWindow();
  ASSERT_TRUE(c);
  const QImage plot = c->plot->grab().toImage();
  // The labels' row, below the grid: text near the right edge, none on it.
  auto dark = [&](int x0, int x1) {
    int n = 0;
    for (int y = plot.height() - 20; y < plot.height(); ++y) {
      for (int x = x0; x < x1; ++x) n += plot.pixelColor(x, y).lightness() < 100;
    }
    return n;
  };
  EXPECT_GT(dark(plot.width() - 40, plot.width() - 2), 0);  // the "45k"
  EXPECT_EQ(dark(plot.width() - 2, plot.width()), 0);
}

TEST(CarrierLevelText, LevelsAndNone) {
  EXPECT_EQ(CarrierLevelText("left", 0, kHalfFrames), "left  no carrier");
  // Mean power 819^2: a carrier of amplitude 4 x 819 in 16-bit units, -20.0 dBFS.
  EXPECT_EQ(CarrierLevelText("right", int64_t{819 * 819} * kHalfFrames, kHalfFrames),
            "right  -20.0 dBFS");
  // The same power taken 3 bits up (pre-gain +18 dB) is a carrier 18 dB lower
  // on the input, where the spectrum has it (-1.9 against -20 was the fault).
  EXPECT_EQ(CarrierLevelText("left", int64_t{819 * 819} * kHalfFrames, kHalfFrames, 3),
            "left  -38.1 dBFS");
  EXPECT_EQ(CarrierLevelText("left", 0, kHalfFrames, 3), "left  no carrier");
}

// The plots take their colours from the palette: dark on a dark theme.
TEST_F(WindowTest, ThePlotsFollowTheThemesPalette) {
  TQuadrionform& w = Open();
  w.menuCarrier->trigger();
  Pump();
  CarrierWindow* c = w.carrierWindow();
  ASSERT_TRUE(c);
  CarrierPlot analysis;
  analysis.resize(400, 200);
  QPalette dark;
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  for (QWidget* plot : std::initializer_list<QWidget*>{c->plot, c->history, &analysis}) {
    SCOPED_TRACE(plot->objectName().toStdString());
    EXPECT_GT(plot->grab().toImage().pixelColor(2, 2).lightness(), 200);
    plot->setPalette(dark);
    const QImage image = plot->grab().toImage();
    EXPECT_LT(image.pixelColor(2, 2).lightness(), 60);
    int light = 0;  // the labels, in the theme's text colour
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) light += image.pixelColor(x, y).lightness() > 180;
    }
    EXPECT_GT(light, 20);
  }
  // The level labels in a side colour that stands out on the dark window.
  c->setPalette(dark);
  EXPECT_GT(c->leftLevel->palette().color(QPalette::WindowText).lightness(), 140);
}

// The Carrier window's history: each block's levels, at most a minute of
// them, started afresh by the first block after a stop.
TEST_F(WindowTest, TheCarrierWindowKeepsTheLastMinutesLevels) {
  TQuadrionform& w = Open();
  w.menuCarrier->trigger();
  Pump();
  CarrierWindow& c = *w.carrierWindow();
  BlockResult r;
  r.sidePowerSum = {int64_t{819 * 819} * kHalfFrames, 0};
  for (int i = 0; i < CarrierWindow::kHistoryBlocks + 10; ++i) c.ShowBlock(r, kHalfFrames, 1);
  const TransferAnalysis& shown = c.history->analysis();
  ASSERT_EQ(shown.carrierDb.size(), static_cast<size_t>(CarrierWindow::kHistoryBlocks));
  EXPECT_NEAR(shown.carrierDb[0][0], -26.0, 0.1);
  EXPECT_LE(shown.carrierDb[0][1], -200);
  EXPECT_DOUBLE_EQ(shown.seconds, 60.0);
  c.ShowStopped();
  EXPECT_EQ(c.history->analysis().carrierDb.size(),
            static_cast<size_t>(CarrierWindow::kHistoryBlocks));  // to look back on
  c.ShowBlock(r);
  EXPECT_EQ(c.history->analysis().carrierDb.size(), 1u);
}

TEST(WindowPlacement, SideWindowsOpenBesideTheMainWindow) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize side(500, 400);
  struct Case {
    QRect main;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100, 500, 300}, {608, 100}},   // to the right
      {{1300, 100, 500, 300}, {792, 100}},  // no room on the right: to the left
      {{0, 100, 1500, 300}, {0, 408}},      // room on neither side: below
      {{0, 700, 1500, 380}, {1420, 680}},   // nowhere whole: kept on the screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BesidePlace(c.main, side, screen), c.expected) << c.main.x() << "," << c.main.y();
  }
  // Larger than the screen: its top left on it.
  EXPECT_EQ(BesidePlace({100, 100, 500, 300}, QSize(2500, 1500), screen), QPoint(0, 0));
}

}  // namespace
}  // namespace quadrion::testing
