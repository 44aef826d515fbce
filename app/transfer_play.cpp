// SPDX-License-Identifier: GPL-2.0-or-later
// File > Play transfer...: the menu items and the file dialog; the playing is
// the logic's (app/logic/transfer_playback.h).
#include <QAction>
#include <QFileDialog>
#include <QMenu>

#include "app/QuadrionUnit.h"
#include "app/transfer_file_filter.h"

namespace quadrion {

void TQuadrionform::CreateTransferMenu() {
  // Joins Open transfer and Demodulate to file, after their separator.
  menuPlayTransfer = File1->addAction(QStringLiteral("Play transfer..."));
  menuPlayTransfer->setObjectName(QStringLiteral("menuPlayTransfer"));
  menuStopTransfer = File1->addAction(QStringLiteral("Stop transfer"));
  menuStopTransfer->setObjectName(QStringLiteral("menuStopTransfer"));
  connect(menuPlayTransfer, &QAction::triggered, this, &TQuadrionform::menuPlayTransferClick,
          Qt::QueuedConnection);
  connect(menuStopTransfer, &QAction::triggered, this, &TQuadrionform::menuStopTransferClick,
          Qt::QueuedConnection);
}

void TQuadrionform::menuPlayTransferClick() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Play transfer"), QString(),
                                   TransferFileFilter(QStringLiteral("Transfers")));
  if (!path.isEmpty()) PlayTransfer(path);
}

void TQuadrionform::menuStopTransferClick() {
  logic_.StopTransfer();
}

bool TQuadrionform::PlayTransfer(const QString& path) {
  return logic_.PlayTransfer(path.toStdString());
}

}  // namespace quadrion
