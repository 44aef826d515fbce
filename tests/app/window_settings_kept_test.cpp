// SPDX-License-Identifier: GPL-2.0-or-later
// The window's desktop ways beside the layout: changed settings kept, dropped
// or asked about once at the close; Store config's word in the status line;
// the difference path's model as a File menu choice; an analysis's
// suggestions applied to a running stream; the recent transfers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <filesystem>

#include "app/analysis_window.h"
#include "app/transfer_menu.h"
#include "settings/ini_file.h"
#include "settings/recent_files.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

std::string KeyIn(const std::string& path, const char* section, const char* key) {
  return IniFile(path).ReadString(section, key, "(none)");
}

void Click(QMessageBox* box, const char* button) {
  ASSERT_NE(box, nullptr);
  auto* b = box->findChild<QAbstractButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  b->click();
  Pump();
}

// Asked once, at the first close with something changed; the answer is kept
// and done at every close after, without a question.
TEST_F(WindowTest, ChangedSettingsAreAskedAboutOnceAndTheAnswerKept) {
  struct Case {
    const char* button;
    bool kept;
    const char* remembered;
  };
  const Case cases[] = {{"exitKeep", true, "1"}, {"exitDiscard", false, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    std::filesystem::remove(UserSettingsPath());
    TQuadrionform& untouched = Open();
    untouched.close();  // nothing changed: no question
    Pump();
    EXPECT_FALSE(untouched.isVisible());
    EXPECT_EQ(untouched.exitQuestion(), nullptr);

    TQuadrionform& w = Open();
    w.lev30k->setValue(37);
    w.close();
    Pump();
    ASSERT_NE(w.exitQuestion(), nullptr);
    EXPECT_TRUE(w.exitQuestion()->isVisible());
    EXPECT_TRUE(w.isVisible());
    Click(w.exitQuestion(), "exitCancel");  // the window stays, nothing kept
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(demodBank, nullptr);
    EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "KeepAtExit"), "(none)");
    w.close();
    Pump();
    Click(w.exitQuestion(), c.button);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(demodBank, nullptr);
    EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "KeepAtExit"), c.remembered);
    EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "Lev30k"), c.kept ? "37" : "(none)");

    TQuadrionform& next = Open();
    EXPECT_EQ(next.lev30k->value(), c.kept ? 37 : 0);
    next.lev30k->setValue(52);
    next.close();
    Pump();
    EXPECT_EQ(next.exitQuestion(), nullptr);
    EXPECT_FALSE(next.isVisible());
    EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "Lev30k"), c.kept ? "52" : "(none)");
  }
}

// The model is the settings file's and the menu's; the window says which it
// runs, restarts a running stream on it, and Store config says where it wrote.
TEST_F(WindowTest, TheDifferencePathsModelIsAFileMenuChoiceKeptInTheSettings) {
  TQuadrionform& w = Open();
  EXPECT_TRUE(w.menuDiffSpecified->isChecked());
  EXPECT_FALSE(w.menuDiffDocumented->isChecked());
  EXPECT_EQ(w.windowTitle(), "Quadrion");  // the specified chain says nothing
  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ASSERT_TRUE(running);
  w.menuDiffDocumented->trigger();
  Pump();
  EXPECT_EQ(w.chainOptions().diffPath.eq, DiffEq::kDocumented);
  EXPECT_TRUE(running);
  EXPECT_TRUE(w.menuDiffDocumented->isChecked());
  EXPECT_TRUE(w.windowTitle().contains("documented difference path"))
      << w.windowTitle().toStdString();
  EXPECT_TRUE(w.statusLine->toolTip().startsWith("Difference path: transition 800 Hz"))
      << w.statusLine->toolTip().toStdString();

  w.menuStoreConfig->trigger();
  Pump();
  EXPECT_TRUE(w.statusLine->toolTip().startsWith(
      QString::fromStdString("Settings stored in " + UserSettingsPath() + " at ")))
      << w.statusLine->toolTip().toStdString();
  EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "DiffEq"), "documented");
  EXPECT_EQ(KeyIn(UserSettingsPath(), "Setting", "DiffTransition"), "800.0");

  TQuadrionform& again = Open();
  EXPECT_EQ(again.chainOptions().diffPath.eq, DiffEq::kDocumented);
  EXPECT_TRUE(again.menuDiffDocumented->isChecked());
  again.menuDiffSpecified->trigger();
  Pump();
  EXPECT_EQ(again.chainOptions().diffPath.eq, DiffEq::kSpecified);
  EXPECT_EQ(again.windowTitle(), "Quadrion");
}

// Stopped, an analysis's suggestions go into the bars at once; running, the
// window asks first and the pre-gain then moves a step a block, not +18 dB at
// once; Ctrl+Z puts the bars back.
TEST_F(WindowTest, ApplyWhileLiveIsAskedTakesThePreGainAStepABlockAndIsUndone) {
  TQuadrionform& w = Open();
  TransferMenu& t = *w.transferMenu;
  const SuggestedPositions s{35, 3, 40, 41};
  t.ApplySuggestion("a.flac", s);
  EXPECT_EQ(t.applyQuestion(), nullptr);
  EXPECT_EQ(w.levgain->value(), 3);
  ASSERT_NE(t.undoApply, nullptr);
  EXPECT_EQ(t.undoApply->shortcut(), QKeySequence(QKeySequence::Undo));
  t.undoApply->trigger();
  Pump();
  EXPECT_EQ(w.lev30k->value(), 0);
  EXPECT_EQ(w.levgain->value(), 0);

  QTest::mouseClick(w.btnStartStop, Qt::LeftButton);
  Pump();
  ASSERT_TRUE(running);
  t.ApplySuggestion("a.flac", s);
  ASSERT_NE(t.applyQuestion(), nullptr);
  EXPECT_TRUE(t.applyQuestion()->isVisible());
  EXPECT_TRUE(t.applyQuestion()->text().contains("Pre-gain: +0 dB to +18 dB"))
      << t.applyQuestion()->text().toStdString();
  EXPECT_EQ(w.lev30k->value(), 0);  // nothing before the answer
  Click(t.applyQuestion(), "applyYes");
  EXPECT_EQ(w.lev30k->value(), 35);
  EXPECT_EQ(w.levsepL->value(), 40);
  EXPECT_EQ(w.levsepR->value(), 41);
  EXPECT_EQ(w.levgain->value(), 1);  // a step, the rest a step a block
  EXPECT_TRUE(WaitUntil([&] { return w.levgain->value() == 3; }));
  t.undoApply->trigger();
  Pump();
  EXPECT_EQ(w.lev30k->value(), 0);
  EXPECT_EQ(w.levgain->value(), 2);
  EXPECT_TRUE(WaitUntil([&] { return w.levgain->value() == 0; }));
}

// File > Recent transfers: newest first, once each, at most eight, kept in
// the settings file; each opens in an analysis window.
TEST_F(WindowTest, OpenedTransfersAreListedNewestFirstInRecentTransfers) {
  TQuadrionform& w = Open();
  QMenu* recent = w.transferMenu->menuRecent;
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 1);
  EXPECT_FALSE(recent->actions()[0]->isEnabled());
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) {
    files.push_back(dir.File("side " + std::to_string(i) + ".wav"));
    WriteBytes(files.back(), "x");
  }
  for (int i = 0; i < 9; ++i) w.transferMenu->Remember(QString::fromStdString(files[i]));
  w.transferMenu->OpenTransfers({QString::fromStdString(files[3])});
  const std::vector<std::string> expected = {files[3], files[8], files[7], files[6],
                                             files[5], files[4], files[2], files[1]};
  EXPECT_EQ(ReadRecentFiles(UserSettingsPath()), expected);

  TQuadrionform& again = Open();
  recent = again.transferMenu->menuRecent;
  emit recent->aboutToShow();
  const QList<QAction*> items = recent->actions();
  ASSERT_EQ(items.size(), 8);
  EXPECT_EQ(items[0]->text(), "&1 side 3.wav");
  EXPECT_EQ(items[1]->toolTip().toStdString(), files[8]);
  items[1]->trigger();
  Pump();
  bool opened = false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    opened |= qobject_cast<AnalysisWindow*>(top) && top->isVisible() &&
              top->windowTitle() == "side 8.wav - analysis";
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(ReadRecentFiles(UserSettingsPath())[0], files[8]);
}

}  // namespace
}  // namespace quadrion::testing
