// SPDX-License-Identifier: GPL-2.0-or-later
// Beside the layout's controls: values, channel names and the lamp in words,
// for the eye and for a screen reader; the gate from the keyboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "app/needle_gauge.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// Drives the window through its bars, buttons and keyboard and reads back the labels and
// accessible texts beside the controls. Shown looks a label up by object name and returns "(none)"
// if there is none, so a missing label differs from an empty one. The stream tests choose the
// source before Start, read the unlock count before advancing the simulated sound, then wait for
// the window, which may follow later.
QString Shown(TQuadrionform& w, const char* name) {
  auto* label = w.findChild<QLabel*>(QString::fromUtf8(name));
  return label != nullptr ? label->text() : QStringLiteral("(none)");
}

TEST_F(WindowTest, EachScrollBarShowsItsValueBesideItAndTellsAScreenReader) {
  TQuadrionform& w = Open();
  const QRect before = w.lev30k->geometry();
  w.lev30k->setValue(37);
  w.levsepL->setValue(12);
  w.levsepR->setValue(100);
  w.levgain->setValue(3);
  EXPECT_EQ(Shown(w, "lev30kValue"), "37");
  EXPECT_EQ(Shown(w, "levsepLValue"), "12");
  EXPECT_EQ(Shown(w, "levsepRValue"), "100");
  // A step is 6 dB: 3 x 6 = 18, and at the top of the bar 8 x 6 = 48.
  EXPECT_EQ(Shown(w, "levgainValue"), "+18 dB");
  EXPECT_EQ(TQuadrionform::PreGainText(8), "+48 dB");
  EXPECT_EQ(w.lev30k->geometry(), before);  // the layout's place
  EXPECT_TRUE(w.lev30k->accessibleDescription().endsWith("37"));
  // Every control a screen reader meets has a name of its own.
  QSet<QString> names;
  for (QWidget* c : std::initializer_list<QWidget*>{w.lev30k, w.levsepL, w.levsepR, w.levgain,
                                                    w.Auto30k, w.AutosepLch, w.AutosepRch, w.levCH1,
                                                    w.levCH2, w.levCH3, w.levCH4, w.CD4rader}) {
    EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
    names.insert(c->accessibleName());
  }
  // The set drops duplicates, so 12 is reached only if no two controls share a name; the three
  // boxes all captioned "Auto" need this.
  EXPECT_EQ(names.size(), 12);
  EXPECT_EQ(w.Auto30k->text(), "Auto");  // the caption stays the layout's
  EXPECT_EQ(Shown(w, "levCH1Name"), "LF");
  EXPECT_EQ(Shown(w, "levCH4Name"), "RR");
}

TEST_F(WindowTest, AnAutoThatIsServedShowsTheNewValue) {
  TQuadrionform& w = Open();
  sim.SetCaptureSource(MusicWithCarrier);
  // Auto is clicked before Start, so the request is already there when the first block comes.
  QTest::mouseClick(w.Auto30k, Qt::LeftButton);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  const int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
  // The bar opens at 0, so any other value shows that the result has arrived. The readout is then
  // compared with the bar, not with a fixed number.
  ASSERT_TRUE(WaitUntil([&] { return w.lev30k->value() != 0; }));
  EXPECT_EQ(Shown(w, "lev30kValue"), QString::number(w.lev30k->value()));
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
}

TEST_F(WindowTest, TheLampSaysItsStateInWordsAndTheGateHasAKey) {
  TQuadrionform& w = Open();
  // When stopped, the label exists but is empty; only the accessible description says so.
  EXPECT_EQ(Shown(w, "CD4raderState"), "");
  EXPECT_EQ(w.CD4rader->accessibleDescription(), "stopped");
  QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(LampColour(), QColor(0, 128, 0));
  EXPECT_EQ(Shown(w, "CD4raderState"), "gate off");
  QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(LampColour(), ButtonFaceColour());

  sim.SetCaptureSource(MusicWithCarrier);
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  const int64_t unlocks = sim.PlaybackUnlocks();
  sim.AdvanceHalves(1);
  ASSERT_TRUE(sim.WaitPlaybackUnlocks(unlocks + 1));
  ASSERT_TRUE(WaitUntil([&] { return LampColour() == QColor(255, 0, 0); }));
  EXPECT_EQ(Shown(w, "CD4raderState"), "carrier");
  EXPECT_EQ(w.CD4rader->accessibleDescription(), "carrier");
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  // The lamp may go back later than the click is handled, so its colour is awaited before the text
  // is read.
  ASSERT_TRUE(WaitUntil([&] { return LampColour() == ButtonFaceColour(); }));
  EXPECT_EQ(Shown(w, "CD4raderState"), "");
}

}  // namespace
}  // namespace quadrion::testing
