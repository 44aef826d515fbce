// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// File > Demodulate to file: files into a folder as `quadrion-cli demod
// --output-dir` writes them (format, tracks from a CUE sheet beside a file,
// positions measured or the window's own), on the worker, with a progress bar
// and Cancel; the tool's messages are shown in the window's terms.
#include <QDialog>
#include <functional>

#include "app/offline_jobs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace quadrion {

class DemodDialog : public QDialog {
  Q_OBJECT
 public:
  // `windowChain` gives the main window's positions and chain when the job starts.
  DemodDialog(OfflineJobs& jobs, std::function<WindowChain()> windowChain,
              QWidget* parent = nullptr);
  ~DemodDialog() override;

  // Both only while no job runs: the job's files and folder are the ones shown.
  void AddFiles(const QStringList& files);
  void SetFolder(const QString& folder);
  // The folder the results go to: `typed` as it stands when it is a full
  // path, "~" for the home folder, anything else within the folder of
  // `firstInput`, which the dialog lists first.
  static QString OutputFolder(const QString& typed, const QString& firstInput);
  // What the controls ask for.
  DemodRequest Request() const;
  // Starts the job (the Demodulate button).
  void Start();

  bool running() const { return job_ != 0; }
  // The last job's end, once it came.
  const std::optional<DemodOutcome>& outcome() const { return outcome_; }

  QListWidget* files() const { return files_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* removeButton() const { return remove_; }
  QPushButton* chooseButton() const { return choose_; }
  QComboBox* format() const { return format_; }
  QCheckBox* cueTracks() const { return cue_; }
  QRadioButton* measuredPositions() const { return measured_; }
  QRadioButton* windowPositions() const { return window_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* stepLabel() const { return step_; }
  QProgressBar* progressBar() const { return progress_; }
  QPlainTextEdit* messages() const { return messages_; }

 protected:
  void reject() override;

 private:
  void Finished(const DemodOutcome& outcome);
  void Refresh();

  OfflineJobs& jobs_;
  std::function<WindowChain()> windowChain_;
  OfflineJobs::Id job_ = 0;
  std::optional<DemodOutcome> outcome_;
  QListWidget* files_;
  QPushButton* add_;
  QPushButton* remove_;
  QLineEdit* folder_;
  QPushButton* choose_;
  QComboBox* format_;
  QCheckBox* cue_;
  QRadioButton* measured_;
  QRadioButton* window_;
  QLabel* step_;
  QProgressBar* progress_;
  QPlainTextEdit* messages_;
  QPushButton* start_;
  QPushButton* cancel_;
};

}  // namespace quadrion
