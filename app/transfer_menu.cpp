// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/transfer_menu.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "app/QuadrionUnit.h"
#include "app/analysis_window.h"
#include "app/demod_dialog.h"
#include "app/transfer_file_filter.h"
#include "app/window_placement.h"
#include "settings/ini_file.h"
#include "settings/recent_files.h"

namespace quadrion {
namespace {

// Puts the transfer-file work into the main window: its File items, files dropped on it and the
// bar settings an analysis suggests. The open item, the recent entries and drops lead to
// OpenTransfers, which makes one AnalysisWindow per file; each gets callbacks back to
// ApplySuggestion and to the main window's PlayTransfer. ApplySuggestion hands new positions to
// SetBars, at once when idle or after a question while the stream runs, and before_ keeps the old
// ones for undoApply. The windows and the demodulation dialog share the one jobs_ object, so they
// must go before it does.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

TransferMenu::TransferMenu(TQuadrionform& window, std::unique_ptr<OfflineBackend> backend)
    : QObject(&window), window_(window), jobs_(std::make_unique<OfflineJobs>(std::move(backend))) {
  setObjectName(QStringLiteral("transferMenu"));
  separator = window.File1->addSeparator();
  separator->setObjectName(QStringLiteral("N3"));
  menuOpenTransfer = window.File1->addAction(tr("Open transfer..."));
  menuOpenTransfer->setObjectName(QStringLiteral("menuOpenTransfer"));
  menuDemodToFile = window.File1->addAction(tr("Demodulate to file..."));
  menuDemodToFile->setObjectName(QStringLiteral("menuDemodToFile"));
  // Queued, as the window's own handlers: each runs from its own event.
  connect(
      menuOpenTransfer, &QAction::triggered, this,
      [this] {
        // A cancelled dialog returns an empty list, and OpenTransfers then opens nothing.
        OpenTransfers(QFileDialog::getOpenFileNames(&window_, tr("Open transfer"), QString(),
                                                    TransferFileFilter(tr("Sound files"))));
      },
      Qt::QueuedConnection);
  connect(
      menuDemodToFile, &QAction::triggered, this, [this] { OpenDemodDialog(); },
      Qt::QueuedConnection);
  window.setAcceptDrops(true);
  // Drag and drop events go to the main window, so this object sees them through the filter, in
  // eventFilter.
  window.installEventFilter(this);
}

TransferMenu::~TransferMenu() {
  // The windows are children of the main window, not of this object, and were built with a
  // reference to *jobs_. Deleting them in the destructor's body puts that ahead of the destruction
  // of the member jobs_. A window that is already gone reads as null, and deleting null does
  // nothing.
  for (const QPointer<QWidget>& w : opened_) delete w.data();
}

void TransferMenu::Keep(QWidget* w) {
  // Entries whose window has since been deleted are dropped at each addition, so the list does not
  // grow with them.
  opened_.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
  opened_.append(w);
}

int TransferMenu::OpenCount() const {
  int n = 0;
  for (const QPointer<QWidget>& w : opened_) n += !w.isNull() && w->isVisible();
  return n;
}

QList<AnalysisWindow*> TransferMenu::OpenTransfers(const QStringList& files) {
  QList<AnalysisWindow*> windows;
  for (const QString& file : files) {
    const QString name = QFileInfo(file).fileName();
    auto* w = new AnalysisWindow(
        *jobs_, file.toStdString(),
        [this, name](const SuggestedPositions& s) { ApplySuggestion(name, s); }, &window_,
        [this, file] { window_.PlayTransfer(file); });
    // A path that is not an existing file still gets its window, but does not enter the recent
    // list.
    if (QFileInfo(file).isFile()) Remember(file);
    // The count is taken before this window is kept and shown, so it does not include itself:
    // three files opened with no side window up are placed with 0, 1 and 2.
    PlaceBeside(*w, window_, OpenCount());
    Keep(w);
    w->show();
    windows.append(w);
  }
  return windows;
}

DemodDialog* TransferMenu::OpenDemodDialog() {
  // The dialog gets a function rather than a copy of the chain, so the bars are read when it asks
  // for them, not when it opens.
  auto* d = new DemodDialog(
      *jobs_, [this] { return CurrentChain(); }, &window_);
  PlaceBeside(*d, window_, OpenCount());
  Keep(d);
  d->show();
  return d;
}

void TransferMenu::AddRecentMenu() {
  menuRecent = window_.File1->addMenu(tr("Recent transfers"));
  menuRecent->setObjectName(QStringLiteral("menuRecent"));
  connect(menuRecent, &QMenu::aboutToShow, this, &TransferMenu::FillRecentMenu);
  FillRecentMenu();
}

void TransferMenu::FillRecentMenu() {
  menuRecent->clear();
  int n = 0;
  // The settings file is read again at each filling. In the labels a & of the file name is
  // doubled, so a first entry A&B.flac becomes "&1 A&&B.flac" and the digit stays the shortcut.
  for (const std::string& f : ReadRecentFiles(window_.settingsFileName())) {
    const QString file = QString::fromStdString(f);
    // "&1 side.flac", the folder in its tip.
    QAction* a = menuRecent->addAction(
        QStringLiteral("&%1 %2").arg(++n).arg(QFileInfo(file).fileName().replace('&', "&&")));
    a->setToolTip(file);
    a->setStatusTip(file);
    connect(
        a, &QAction::triggered, this, [this, file] { OpenTransfers({file}); },
        Qt::QueuedConnection);
  }
  if (n == 0) menuRecent->addAction(tr("No transfers opened yet"))->setEnabled(false);
}

void TransferMenu::Remember(const QString& file) {
  try {
    // The absolute path keeps the entry valid when the program is next started from another
    // folder.
    RememberRecentFile(window_.settingsFileName(),
                       QFileInfo(file).absoluteFilePath().toStdString());
  } catch (const IniWriteError&) {
    // The list is a convenience: a settings file that cannot be written costs it alone.
  }
}

void TransferMenu::ApplySuggestion(const QString& name, const SuggestedPositions& s) {
  const SuggestedPositions now{window_.lev30k->value(), window_.levgain->value(),
                               window_.levsepL->value(), window_.levsepR->value()};
  if (!running) {
    // With no stream there is nothing to hear, so the bars jump straight to the suggestion. The
    // old positions are stored before SetBars, which enables the undo action by whether before_ is
    // set.
    before_ = now;
    return SetBars(s, false);
  }
  // Live, the sound changes at once: asked first, with what changes.
  QString changes;
  const auto line = [&](const QString& what, int from, int to) {
    if (from != to) changes += QStringLiteral("\n%1: %2 to %3").arg(what).arg(from).arg(to);
  };
  line(tr("Threshold"), now.threshold, s.threshold);
  if (now.preGain != s.preGain) {
    changes +=
        tr("\nPre-gain: %1 to %2, a step a quarter second")
            .arg(TQuadrionform::PreGainText(now.preGain), TQuadrionform::PreGainText(s.preGain));
  }
  // now is filled with both separations above, so reading *now.sepLeft is valid; a side without a
  // suggestion is left out of the question and later keeps its bar.
  if (s.sepLeft) line(tr("Left separation"), *now.sepLeft, *s.sepLeft);
  if (s.sepRight) line(tr("Right separation"), *now.sepRight, *s.sepRight);
  if (changes.isEmpty()) return;
  if (applyQuestion_ == nullptr) {
    applyQuestion_ = new QMessageBox(QMessageBox::Question, QStringLiteral("Quadrion"), QString(),
                                     QMessageBox::NoButton, &window_);
    applyQuestion_->setObjectName(QStringLiteral("applyQuestion"));
    applyQuestion_->addButton(tr("Apply"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("applyYes"));
    applyQuestion_->addButton(QMessageBox::Cancel);
    applyQuestion_->setWindowModality(Qt::WindowModal);
  }
  // The box is reused, so the connection of the previous question is removed first. Without this,
  // Apply would also run the older lambda with its older suggestion.
  applyQuestion_->disconnect(this);
  applyQuestion_->setText(
      tr("Apply the settings suggested for %1 to the running stream?\n%2\n\nCtrl+Z puts the "
         "bars back as they are now.")
          .arg(name, changes));
  // now and s are captured by value, as open() returns before the answer comes. before_ changes
  // only on Apply, so a cancelled question leaves the earlier undo as it was.
  connect(applyQuestion_, &QMessageBox::buttonClicked, this, [this, now, s](QAbstractButton* b) {
    if (applyQuestion_->buttonRole(b) != QMessageBox::AcceptRole) return;
    before_ = now;
    SetBars(s, true);
  });
  applyQuestion_->open();
}

// Moves the threshold and the suggested separations at once and the pre-gain at once or in steps.
// Both ApplySuggestion and the undo action use it.
void TransferMenu::SetBars(const SuggestedPositions& s, bool gradually) {
  window_.lev30k->setValue(s.threshold);
  if (s.sepLeft) window_.levsepL->setValue(*s.sepLeft);
  if (s.sepRight) window_.levsepR->setValue(*s.sepRight);
  if (undoApply == nullptr) {
    undoApply = new QAction(&window_);
    undoApply->setObjectName(QStringLiteral("undoApply"));
    undoApply->setShortcut(QKeySequence::Undo);
    window_.addAction(undoApply);
    connect(undoApply, &QAction::triggered, this, [this] {
      if (!before_) return;
      // Copied before the reset, which destroys the stored value. With before_ empty, the SetBars
      // call below disables the action, so one undo cannot be followed by a second.
      const SuggestedPositions back = *before_;
      before_.reset();
      SetBars(back, running);
      window_.statusLine->setText(tr("The bars are back as they were"));
    });
  }
  undoApply->setEnabled(before_.has_value());
  // Set before the ramp is looked at, so a ramp already under way turns towards the new value at
  // its next tick.
  preGainTarget_ = s.preGain;
  if (!gradually) {
    if (preGainRamp_) preGainRamp_->stop();
    window_.levgain->setValue(s.preGain);
    return;
  }
  // A bit (6 dB) a block, so that the sound does not jump by the whole change.
  if (preGainRamp_ == nullptr) {
    preGainRamp_ = new QTimer(this);
    preGainRamp_->setInterval(kPreGainStepMs);
    connect(preGainRamp_, &QTimer::timeout, this, [this] {
      const int at = window_.levgain->value();
      if (at == preGainTarget_) return preGainRamp_->stop();
      window_.levgain->setValue(at + (preGainTarget_ > at ? 1 : -1));
    });
  }
  // The first step is taken here and the timer does the rest. From 2 to 5 the bar goes to 3 now,
  // to 4 after 250 ms and to 5 after 500 ms; the tick after that finds the target reached and
  // stops the timer.
  const int at = window_.levgain->value();
  if (at != preGainTarget_) window_.levgain->setValue(at + (preGainTarget_ > at ? 1 : -1));
  if (window_.levgain->value() != preGainTarget_) preGainRamp_->start();
}

WindowChain TransferMenu::CurrentChain() const {
  WindowChain c;
  c.threshold = window_.lev30k->value();
  c.preGain = window_.levgain->value();
  c.sepLeft = window_.levsepL->value();
  c.sepRight = window_.levsepR->value();
  c.gate = !demodBank || demodBank->carrierGate;
  c.chain = window_.chainOptions();
  return c;
}

bool TransferMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    if (event->type() == QEvent::DragEnter) {
      auto* e = static_cast<QDragEnterEvent*>(event);
      if (!LocalFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
      // Returning true ends the event here even when no local file was in it, so the window's own
      // drag handling does not see it.
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(e->mimeData());
      if (!files.isEmpty()) {
        e->acceptProposedAction();
        OpenTransfers(files);
      }
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quadrion
