// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "app/needle_gauge.h"
#include "app/transfer_menu.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

// Opens the main window through the fixture and compares it with fixed tables: place, size and
// text of the controls, then ranges, tab order and the File menu, read before any input. The
// needle gauge is also tested alone, without the fixture, but as a QWidget it still needs a live
// QApplication. Registering the environment in a static initializer puts its set-up ahead of the
// first test. googletest owns and deletes the object, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The layout in logical pixels (pixels at 96 dpi): position and size of every
// control in the client area.
TEST_F(WindowTest, EveryControlStandsWhereTheLayoutPutsIt) {
  TQuadrionform& w = Open();
  // The text counts only for a button, a label or a combo box. A row with {} holds a null QString,
  // which compares equal to an empty one.
  struct Control {
    QWidget* widget;
    QRect geometry;
    QString text;
  };
  // Each QRect is x, y, width, height. The button at x 114, 64 wide, ends at 178 and so fits
  // between the left gauges (27 + 81 = 108) and the right ones (184). SaveEn would end at 408 + 97
  // = 505, past the 484 wide client area, but it stays hidden.
  const Control controls[] = {
      {w.lev30k, {84, 8, 289, 17}, {}},
      {w.levsepL, {84, 40, 289, 17}, {}},
      {w.levsepR, {84, 72, 289, 17}, {}},
      {w.Auto30k, {379, 8, 65, 17}, "Auto"},
      {w.AutosepLch, {379, 40, 65, 17}, "Auto"},
      {w.AutosepRch, {379, 71, 65, 17}, "Auto"},
      {w.levCH1, {27, 108, 81, 49}, {}},
      {w.levCH2, {27, 163, 81, 49}, {}},
      {w.levCH3, {184, 108, 81, 49}, {}},
      {w.levCH4, {184, 163, 81, 49}, {}},
      {w.btnStartStop, {114, 113, 64, 33}, "Start"},
      {w.CD4rader, {126, 152, 36, 19}, "CD-4"},
      {w.PlayDevList, {288, 105, 145, 21}, "Speakers A"},  // no settings: the first device
      {w.RecDevList, {288, 132, 145, 21}, "Line In"},
      {w.levgain, {288, 195, 113, 17}, {}},
      {w.SaveEn, {408, 172, 97, 17}, "SaveEn"},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    // A geometry is relative to the parent, so the coordinates mean client area pixels only if
    // this holds.
    EXPECT_EQ(c.widget->parentWidget(), w.centralWidget());
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
      EXPECT_EQ(b->text(), c.text);
    }
    if (auto* l = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(l->text(), c.text);
    }
    if (auto* cb = qobject_cast<QComboBox*>(c.widget)) {
      // An editable box can show text that is no entry of its list; the settings tests expect that
      // for an index beyond the list.
      EXPECT_TRUE(cb->isEditable());
      EXPECT_EQ(cb->currentText(), c.text);
    }
  }

  // Labels sit at their place; they may grow to their text in a wider font
  // than Tahoma, but never into the control to their right.
  struct Label {
    QLabel* label;
    QRect geometry;
    const char* text;
    int rightLimit;
  };
  // The limit is the left edge of the next control: 84 for the three upper bars, 408 for SaveEn.
  // Label1 may thus grow from 54 to 84 - 8 = 76 pixels, Label3 from 72 to 78.
  const Label labels[] = {{w.Label1, {8, 8, 54, 13}, "30kHz level", 84},
                          {w.Label2, {8, 40, 70, 13}, "Lch separation", 84},
                          {w.Label3, {6, 72, 72, 13}, "Rch separation", 84},
                          {w.Label4, {323, 176, 37, 13}, "PreGain", 408}};
  for (const Label& l : labels) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.label->text(), l.text);
    EXPECT_EQ(l.label->pos(), l.geometry.topLeft());
    EXPECT_EQ(l.label->height(), l.geometry.height());
    EXPECT_GE(l.label->width(), l.geometry.width());
    // x + width is the first pixel past the label, so a label may touch its neighbour but not
    // cover it.
    EXPECT_LE(l.label->x() + l.label->width(), l.rightLimit);
    EXPECT_GE(l.label->width(), l.label->sizeHint().width());  // text not cut off
  }
  // The lamp's width is held to exactly 36 above, so it cannot grow as the labels do; its font has
  // to fit.
  EXPECT_GE(w.CD4rader->width(), w.CD4rader->sizeHint().width());
  // Every text shows whole in the font the window got (window_layout_clean_fonts
  // runs this with only the fonts a clean install of the package has).
  const std::pair<QWidget*, QString> texts[] = {{w.Label1, w.Label1->text()},
                                                {w.Label2, w.Label2->text()},
                                                {w.Label3, w.Label3->text()},
                                                {w.Label4, w.Label4->text()},
                                                {w.CD4rader, w.CD4rader->text()},
                                                {w.Auto30k, w.Auto30k->text()},
                                                {w.btnStartStop, w.btnStartStop->text()}};
  for (const auto& [widget, text] : texts) {
    // QFontInfo gives the family really in use, which can differ from the one asked for.
    SCOPED_TRACE(text.toStdString() + " in " + QFontInfo(widget->font()).family().toStdString());
    EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), widget->contentsRect().width());
  }

  // A fixed window whose client area below the menu bar is 484 x 233.
  EXPECT_EQ(w.windowTitle(), "Quadrion");
  EXPECT_EQ(w.centralWidget()->size(), QSize(484, 233));
  EXPECT_EQ(w.centralWidget()->y(), w.menuBar()->height());
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  // The menu bar's height depends on font and style, so it is added, not written down: a bar of 22
  // pixels would give 484 x 255.
  EXPECT_EQ(w.size(), QSize(484, 233 + w.menuBar()->height()));
  // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels.
  EXPECT_EQ(w.font().pixelSize(), 11);
  EXPECT_EQ(w.CD4rader->font().pixelSize(), 16);
  // Without this a child widget lets its parent's background show through instead of filling its
  // own.
  EXPECT_TRUE(w.CD4rader->autoFillBackground());

  // At any scale (QT_SCALE_FACTOR) the layout stays in logical pixels and the
  // picture has the device pixels.
  const QPixmap picture = w.grab();
  EXPECT_EQ(picture.size(), w.size() * w.devicePixelRatio());
}

TEST_F(WindowTest, RangesHintsTabOrderAndMenu) {
  TQuadrionform& w = Open();
  for (QScrollBar* bar : {w.lev30k, w.levsepL, w.levsepR, w.levgain}) {
    SCOPED_TRACE(bar->objectName().toStdString());
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    // The pre-gain bar counts steps, not decibels; the readout tests show 3 as +18 dB and 8 as +48
    // dB.
    EXPECT_EQ(bar->maximum(), bar == w.levgain ? 8 : 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 1);
  }
  const std::pair<NeedleGauge*, const char*> hints[] = {{w.levCH1, "LeftFront/CH1"},
                                                        {w.levCH2, "LeftRear/CH2"},
                                                        {w.levCH3, "RightFront/CH3"},
                                                        {w.levCH4, "RightRear/CH4"}};
  for (const auto& [gauge, hint] : hints) {
    EXPECT_EQ(gauge->toolTip(), hint);
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_EQ(gauge->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_FALSE(w.SaveEn->isVisible());
  EXPECT_FALSE(w.SaveEn->isChecked());

  // Tab order 0 to 10, read off the focus chain.
  const std::vector<QWidget*> order = {w.PlayDevList,  w.RecDevList, w.lev30k,     w.levsepL,
                                       w.levsepR,      w.Auto30k,    w.AutosepLch, w.AutosepRch,
                                       w.btnStartStop, w.levgain,    w.SaveEn};
  std::vector<QWidget*> chain;
  // The focus chain is a ring that also links hidden widgets and ones outside the table. The walk
  // starts at the first control, keeps only those in the table, each once, and ends when it is
  // back at the start or has found all 11. A control missing from the ring leaves the chain short,
  // and the comparison fails.
  QWidget* next = w.PlayDevList;
  do {
    if (std::find(order.begin(), order.end(), next) != order.end() &&
        std::find(chain.begin(), chain.end(), next) == chain.end()) {
      chain.push_back(next);
    }
    next = next->nextInFocusChain();
  } while (next != w.PlayDevList && chain.size() < order.size());
  EXPECT_EQ(chain, order);
  // Focus is checked only if the window becomes active; where the platform does not activate it,
  // the wait times out and the check is skipped. The focus may also sit on a child of the combo
  // box, such as its line edit.
  if (QTest::qWaitForWindowActive(&w)) {
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == w.PlayDevList || w.PlayDevList->isAncestorOf(focus));
  }
  // The chain holds widgets that refuse focus too, so a place in it does not prove that Tab
  // reaches the control.
  for (QWidget* control : order) EXPECT_NE(control->focusPolicy(), Qt::NoFocus);

  // File menu: items, separators, captions and start states; no shortcuts.
  // (Alt+F opens it; Help follows it.)
  ASSERT_EQ(w.menuBar()->actions().size(), 2);
  EXPECT_EQ(w.menuBar()->actions()[0], w.File1->menuAction());
  EXPECT_EQ(w.File1->title(), "&File");
  struct Item {
    QAction* action;
    const char* caption;
    bool separator;
    bool enabled;
  };
  // The rows are the whole menu in order, so a new item needs a row at its place. Close1 is a
  // separator; the item that reads Close is menuClose. Caption and enabled state are not compared
  // for separators. A submenu is represented by its menuAction().
  const Item items[] = {{w.menuStart, "Start", false, true},
                        {w.menuStop, "Stop", false, false},
                        {w.N1, "", true, true},
                        {w.menuStoreConfig, "Store config", false, true},
                        {w.Close1, "", true, true},
                        {w.menuClose, "Close", false, true},
                        {w.N2, "", true, true},
                        {w.Debug1, "Debug", false, true},
                        {w.menuCarrier, "Carrier", false, true},
                        {w.menuCalibrate, "Calibrate alignment", false, false},
                        {w.transferMenu->separator, "", true, true},
                        {w.transferMenu->menuOpenTransfer, "Open transfer...", false, true},
                        {w.transferMenu->menuDemodToFile, "Demodulate to file...", false, true},
                        {w.menuPlayTransfer, "Play transfer...", false, true},
                        {w.menuStopTransfer, "Stop transfer", false, false},
                        // After the layout's and the transfers' items: the desktop's.
                        {w.transferMenu->menuRecent->menuAction(), "Recent transfers", false, true},
                        {w.menuDiffPath->menuAction(), "Difference path", false, true}};
  const QList<QAction*> actions = w.File1->actions();
  // This must stop the test on a mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actions[i], items[i].action);
    EXPECT_EQ(actions[i]->isSeparator(), items[i].separator);
    if (!items[i].separator) {
      EXPECT_EQ(actions[i]->text(), items[i].caption);
      EXPECT_EQ(actions[i]->isEnabled(), items[i].enabled);
    }
    EXPECT_TRUE(actions[i]->shortcut().isEmpty());
  }
  EXPECT_EQ(LampColour(), ButtonFaceColour());
}

TEST(NeedleGauge, ValuesOutsideTheRangeShowAsItsEnds) {
  NeedleGauge gauge;
  // The range is 0 to 100 with both ends included: 150 is held at 100, -5 at 0, and the smallest
  // int must not wrap round to a positive value.
  const std::pair<int, int> cases[] = {{42, 42}, {150, 100}, {100, 100}, {-5, 0}, {INT32_MIN, 0}};
  for (const auto& [given, shown] : cases) {
    gauge.setValue(given);
    EXPECT_EQ(gauge.value(), shown) << given;
    // Only %1 is a placeholder; the last percent sign is kept, so 42 gives "42%".
    EXPECT_EQ(gauge.text(), QString("%1%").arg(shown));
  }
  // It paints its value: the needle at 0 and at 100 gives other pixels.
  gauge.resize(81, 49);
  gauge.setValue(0);
  // grab() renders the gauge without its being shown, at the size it has in the window.
  const QImage atZero = gauge.grab().toImage();
  gauge.setValue(100);
  const QImage atFull = gauge.grab().toImage();
  ASSERT_EQ(atZero.size(), QSize(81, 49) * gauge.devicePixelRatio());
  EXPECT_NE(atZero, atFull);
}

}  // namespace
}  // namespace quadrion::testing
