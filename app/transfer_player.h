// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The transfer that plays through the window's chain (File > Play transfer, an
// analysis window's Play): a small window beside the main one with its
// position bar (drag to seek), Pause and Stop, and the word that it plays in
// place of the live input.
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace quadrion {

class TQuadrionform;

class TransferPlayer : public QWidget {
  Q_OBJECT
 public:
  explicit TransferPlayer(TQuadrionform& window);

  // Shows where the transfer stands, or that it is over.
  void Refresh();

  QSlider* position;  // in tenths of a second
  QLabel* time;
  QLabel* note;
  QPushButton* pause;
  QPushButton* stop;

 private:
  TQuadrionform& window_;
  QTimer* timer_;
  bool dragging_ = false;
};

}  // namespace quadrion
