// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main window's work on transfer files: File > Open transfer (and files
// dropped on the window), each analysed in a window of its own, and File >
// Demodulate to file. The offline jobs run on one worker of their own.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "app/offline_jobs.h"

class QAction;

namespace quadrion {

class AnalysisWindow;
class DemodDialog;
class TQuadrionform;

class TransferMenu : public QObject {
  Q_OBJECT
 public:
  // Adds its items to the end of `window`'s File menu and takes drops on it.
  TransferMenu(TQuadrionform& window, std::unique_ptr<OfflineBackend> backend);
  // Closes its windows before the worker goes.
  ~TransferMenu() override;

  QAction* separator;
  QAction* menuOpenTransfer;
  QAction* menuDemodToFile;

  // One analysis window per file.
  QList<AnalysisWindow*> OpenTransfers(const QStringList& files);
  DemodDialog* OpenDemodDialog();
  // The window's positions and chain as a demodulation takes them.
  WindowChain CurrentChain() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Keep(QWidget* w);
  int OpenCount() const;  // side windows shown

  TQuadrionform& window_;
  std::unique_ptr<OfflineJobs> jobs_;
  QList<QPointer<QWidget>> opened_;
};

}  // namespace quadrion
