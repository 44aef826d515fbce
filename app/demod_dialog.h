// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// File > Demodulate to file: files into a folder as `quadrion-cli demod
// --output-dir` writes them (format, tracks from a CUE sheet beside a file,
// positions measured or the window's own), on the worker, with one progress bar
// over the whole batch, the time left and Cancel; a log in plain sentences
// (the tool's own text, in the window's terms, under Details), Open folder at
// the end, and transfers dropped on it join its list.
#include <QDialog>
#include <QElapsedTimer>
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
  // The tool's text, under Details.
  QPlainTextEdit* messages() const { return messages_; }
  // What the job did, in sentences.
  QPlainTextEdit* log() const { return log_; }
  QPushButton* detailsButton() const { return details_; }
  // Enabled once a job has written into the folder, which it opens in the
  // desktop's file manager.
  QPushButton* openFolderButton() const { return openFolder_; }
  QString writtenFolder() const { return writtenFolder_; }
  // The step as the label shows it: "Demodulating side.flac (1 of 2)".
  static QString StepText(const QString& step);

 protected:
  void reject() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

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
  QPlainTextEdit* log_;
  QPushButton* details_;
  QPushButton* openFolder_;
  QString writtenFolder_;
  QElapsedTimer elapsed_;
  QPushButton* start_;
  QPushButton* cancel_;
};

}  // namespace quadrion
