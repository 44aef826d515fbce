// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/transfer_menu.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "app/QuadrionUnit.h"
#include "app/analysis_window.h"
#include "app/demod_dialog.h"
#include "app/transfer_file_filter.h"
#include "app/window_placement.h"

namespace quadrion {
namespace {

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
        OpenTransfers(QFileDialog::getOpenFileNames(&window_, tr("Open transfer"), QString(),
                                                    TransferFileFilter(tr("Sound files"))));
      },
      Qt::QueuedConnection);
  connect(
      menuDemodToFile, &QAction::triggered, this, [this] { OpenDemodDialog(); },
      Qt::QueuedConnection);
  window.setAcceptDrops(true);
  window.installEventFilter(this);
}

TransferMenu::~TransferMenu() {
  for (const QPointer<QWidget>& w : opened_) delete w.data();
}

void TransferMenu::Keep(QWidget* w) {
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
    auto* w = new AnalysisWindow(
        *jobs_, file.toStdString(),
        [this](const SuggestedPositions& s) {
          window_.lev30k->setValue(s.threshold);
          window_.levgain->setValue(s.preGain);
          if (s.sepLeft) window_.levsepL->setValue(*s.sepLeft);
          if (s.sepRight) window_.levsepR->setValue(*s.sepRight);
        },
        &window_);
    PlaceBeside(*w, window_, OpenCount());
    Keep(w);
    w->show();
    windows.append(w);
  }
  return windows;
}

DemodDialog* TransferMenu::OpenDemodDialog() {
  auto* d = new DemodDialog(
      *jobs_, [this] { return CurrentChain(); }, &window_);
  PlaceBeside(*d, window_, OpenCount());
  Keep(d);
  d->show();
  return d;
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
