// SPDX-License-Identifier: GPL-2.0-or-later
// File > Play transfer...: the menu items and the file dialog; the playing is
// the logic's (app/logic/transfer_playback.h).
#include <QAction>
#include <QFileDialog>
#include <QMenu>

#include "app/QuadrionUnit.h"
#include "app/transfer_file_filter.h"
#include "app/transfer_menu.h"
#include "app/transfer_player.h"
#include "app/window_placement.h"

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
  if (!logic_.PlayTransfer(path.toStdString())) return false;
  if (transferMenu != nullptr) transferMenu->Remember(path);
  // Its position, Pause and Stop in a window beside this one.
  if (player_ == nullptr) {
    player_ = new TransferPlayer(*this);
    PlaceBeside(*player_, *this);
  }
  player_->Refresh();
  player_->show();
  ShowStatus("Playing " + transfer()->Name() +
             " in place of the live input (Stop transfer goes back to it)");
  return true;
}

}  // namespace quadrion
