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
#include <optional>

#include "app/analysis_window.h"
#include "app/offline_jobs.h"

class QAction;
class QMenu;
class QMessageBox;
class QTimer;

namespace quadrion {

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

  // File > Recent transfers, newest first, kept in the settings file; each
  // opens in an analysis window. Added after the window's own items.
  QMenu* menuRecent = nullptr;
  void AddRecentMenu();
  // A transfer opened or played joins the list.
  void Remember(const QString& file);

  // An analysis's suggestions into the bars. While the stream runs it is
  // asked first (the box below, until answered), and the pre-gain then moves
  // one step a block rather than jumping; Ctrl+Z (undoApply) puts the bars
  // back as they were.
  void ApplySuggestion(const QString& name, const SuggestedPositions& s);
  QMessageBox* applyQuestion() const { return applyQuestion_; }
  QAction* undoApply = nullptr;
  static constexpr int kPreGainStepMs = 250;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Keep(QWidget* w);
  void SetBars(const SuggestedPositions& s, bool gradually);
  void FillRecentMenu();
  int OpenCount() const;  // side windows shown

  TQuadrionform& window_;
  std::unique_ptr<OfflineJobs> jobs_;
  QList<QPointer<QWidget>> opened_;
  QMessageBox* applyQuestion_ = nullptr;
  QTimer* preGainRamp_ = nullptr;
  int preGainTarget_ = 0;
  std::optional<SuggestedPositions> before_;  // what Ctrl+Z puts back
};

}  // namespace quadrion
