// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/demod_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/logic/batch_progress.h"
#include "app/transfer_file_filter.h"
#include "io/output_formats.h"

namespace quadrion {
namespace {

// The local files among dropped URLs.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  // Data without URLs gives an empty list, which both drag handlers take as nothing to accept.
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Folders, remote addresses and paths that do not exist are left out, so a drag holding
    // nothing else is refused.
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

// Turns "a.flac (1 of 3): demod" into "Demodulating a.flac (1 of 3)". A stage that is not in the
// table keeps its own word after the name, and a step without a name is treated as a stage alone.
QString DemodDialog::StepText(const QString& step) {
  // The job's step is "NAME (I of N): STAGE".
  const qsizetype colon = step.lastIndexOf(QLatin1String("): "));
  const QString stage = colon < 0 ? step : step.mid(colon + 3);
  const QString what = colon < 0 ? QString() : QLatin1Char(' ') + step.left(colon + 1);
  struct Word {
    const char* stage;
    const char* text;
  };
  // QT_TR_NOOP only marks the texts for translation, as the table is a constant; the tr call in
  // the loop looks them up in the language in use.
  static constexpr Word kWords[] = {
      {"threshold", QT_TR_NOOP("Measuring the carrier threshold of")},
      {"separation", QT_TR_NOOP("Measuring the separations of")},
      {"alignment", QT_TR_NOOP("Measuring the alignment of")},
      {"checks", QT_TR_NOOP("Looking at the carrier of")},
      {"length", QT_TR_NOOP("Reading the length of")},
      {"demod", QT_TR_NOOP("Demodulating")},
  };
  for (const Word& w : kWords) {
    if (stage == QLatin1String(w.stage)) return tr(w.text) + what;
  }
  // mid(1) takes off the blank that was put before the name for the sentences above.
  return what.isEmpty() ? stage : what.mid(1) + QLatin1String(": ") + stage;
}

// With /music/a.flac as the first input, "quad" becomes /music/quad, "~/quad" lies in the home
// folder, and an absolute path is only tidied. Without an input a relative folder stays relative.
QString DemodDialog::OutputFolder(const QString& typed, const QString& firstInput) {
  QString folder = typed;
  // Only a bare "~" or "~/" is expanded; a name such as "~old" is an ordinary folder.
  if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
    folder.replace(0, 1, QDir::homePath());
  if (QDir::isAbsolutePath(folder) || firstInput.isEmpty()) return QDir::cleanPath(folder);
  return QDir::cleanPath(QFileInfo(firstInput).absoluteDir().filePath(folder));
}

DemodDialog::DemodDialog(OfflineJobs& jobs, std::function<WindowChain()> windowChain,
                         QWidget* parent)
    : QDialog(parent), jobs_(jobs), windowChain_(std::move(windowChain)) {
  setObjectName(QStringLiteral("demodDialog"));
  // Closing deletes the dialog, so a pointer to it must not be kept beyond that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Demodulate to file"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);

  files_ = new QListWidget(this);
  files_->setObjectName(QStringLiteral("demodFiles"));
  files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  add_ = new QPushButton(tr("Add files..."), this);
  add_->setObjectName(QStringLiteral("demodAdd"));
  remove_ = new QPushButton(tr("Remove"), this);
  remove_->setObjectName(QStringLiteral("demodRemove"));
  auto* fileButtons = new QVBoxLayout;
  fileButtons->addWidget(add_);
  fileButtons->addWidget(remove_);
  fileButtons->addStretch(1);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(files_, 1);
  fileRow->addLayout(fileButtons);
  layout->addWidget(new QLabel(
      tr("Transfers (flat stereo, 88.2 kHz or more; drop files here to add them):"), this));
  layout->addLayout(fileRow);

  auto* form = new QFormLayout;
  folder_ = new QLineEdit(this);
  folder_->setObjectName(QStringLiteral("demodFolder"));
  folder_->setToolTip(
      tr("A folder named without a full path lies in the folder of the first "
         "transfer in the list"));
  choose_ = new QPushButton(tr("Choose..."), this);
  choose_->setObjectName(QStringLiteral("demodChoose"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(choose_);
  form->addRow(tr("Folder:"), folderRow);
  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("demodFormat"));
  // Each entry carries its kind as data, and Request reads that instead of the row, so the order
  // of the formats is free to change.
  for (const io::OutputFormat& f : io::FolderFormats()) {
    format_->addItem(QString::fromUtf8(f.label), static_cast<int>(f.kind));
  }
  form->addRow(tr("Format:"), format_);
  cue_ =
      new QCheckBox(tr("Cut into tracks where a CUE sheet (name.cue) lies beside the file"), this);
  cue_->setObjectName(QStringLiteral("demodCue"));
  cue_->setChecked(true);
  form->addRow(QString(), cue_);
  // The two radio buttons share a parent, by which Qt lets only one of them be checked at a time.
  measured_ = new QRadioButton(tr("Measured from each file, with its alignment"), this);
  measured_->setObjectName(QStringLiteral("demodMeasured"));
  window_ =
      new QRadioButton(tr("The main window's threshold, separations, pre-gain and chain"), this);
  window_->setObjectName(QStringLiteral("demodWindowPositions"));
  measured_->setChecked(true);
  auto* positions = new QVBoxLayout;
  positions->addWidget(measured_);
  positions->addWidget(window_);
  form->addRow(tr("Positions:"), positions);
  layout->addLayout(form);

  step_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("demodProgress"));
  // Thousandths of the whole batch, as the bar takes whole numbers only.
  progress_->setRange(0, 1000);
  layout->addWidget(step_);
  layout->addWidget(progress_);
  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("demodLog"));
  log_->setAccessibleName(tr("What the demodulation did"));
  log_->setReadOnly(true);
  log_->setMinimumHeight(90);
  layout->addWidget(log_, 1);
  messages_ = new QPlainTextEdit(this);
  messages_->setObjectName(QStringLiteral("demodMessages"));
  messages_->setAccessibleName(tr("Details"));
  messages_->setReadOnly(true);
  messages_->setMinimumHeight(90);
  // Hidden to match the Details button, which starts unchecked and switches this from then on.
  messages_->setVisible(false);
  layout->addWidget(messages_, 1);

  auto* buttons = new QHBoxLayout;
  details_ = new QPushButton(tr("Details"), this);
  details_->setObjectName(QStringLiteral("demodDetails"));
  details_->setCheckable(true);
  details_->setToolTip(tr("Every figure of each run, as the command-line tool reports it"));
  openFolder_ = new QPushButton(tr("Open folder"), this);
  openFolder_->setObjectName(QStringLiteral("demodOpenFolder"));
  openFolder_->setEnabled(false);
  buttons->addWidget(details_);
  buttons->addWidget(openFolder_);
  buttons->addStretch(1);
  start_ = new QPushButton(tr("Demodulate"), this);
  start_->setObjectName(QStringLiteral("demodStart"));
  // Enter in the folder field therefore starts the run, when the button is enabled.
  start_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("demodCancel"));
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  resize(560, 480);

  connect(add_, &QPushButton::clicked, this, [this] {
    AddFiles(QFileDialog::getOpenFileNames(this, tr("Transfers to demodulate"), QString(),
                                           TransferFileFilter(tr("Sound files"))));
  });
  connect(details_, &QPushButton::toggled, messages_, &QWidget::setVisible);
  connect(openFolder_, &QPushButton::clicked, this, [this] {
    if (!writtenFolder_.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(writtenFolder_));
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Deleting an item also takes it out of the list. That does not call Refresh, hence the call
    // that follows.
    qDeleteAll(files_->selectedItems());
    Refresh();
  });
  connect(choose_, &QPushButton::clicked, this, [this] {
    const QString dir =
        QFileDialog::getExistingDirectory(this, tr("Folder for the results"), folder_->text());
    if (!dir.isEmpty()) SetFolder(dir);
  });
  // SetFolder relies on this connection: it sets the text and leaves the buttons to the signal.
  connect(folder_, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(start_, &QPushButton::clicked, this, &DemodDialog::Start);
  connect(cancel_, &QPushButton::clicked, this, &DemodDialog::reject);
  // Gives the buttons their first state: with no files yet, Demodulate is disabled and the other
  // button reads Close.
  Refresh();
}

DemodDialog::~DemodDialog() {
  // An id of 0 stands for no job; Finished puts it back to 0.
  if (job_ != 0) jobs_.Cancel(job_);
}

void DemodDialog::AddFiles(const QStringList& files) {
  if (running()) return;  // the batch is the list it started with
  for (const QString& f : files) {
    // Compares the paths as text, so a repeat is dropped, but one file reached by two different
    // paths is listed twice.
    if (files_->findItems(f, Qt::MatchExactly).isEmpty()) files_->addItem(f);
  }
  Refresh();
}

void DemodDialog::SetFolder(const QString& folder) {
  if (running()) return;  // the folder shown is the one written to
  folder_->setText(folder);
}

// Takes the dialog's state at the moment of the call, with the inputs in list order; the first one
// decides where a relative folder lies.
DemodRequest DemodDialog::Request() const {
  DemodRequest r;
  for (int i = 0; i < files_->count(); ++i)
    r.inputs.push_back(files_->item(i)->text().toStdString());
  r.folder =
      OutputFolder(folder_->text(), files_->count() > 0 ? files_->item(0)->text() : QString())
          .toStdString();
  r.format = static_cast<io::OutputKind>(format_->currentData().toInt());
  r.cueTracks = cue_->isChecked();
  // The main window is asked for its chain only when its positions are chosen; otherwise
  // `positions` keeps its default.
  if (window_->isChecked() && windowChain_) r.positions = windowChain_();
  return r;
}

void DemodDialog::Start() {
  // The same conditions by which Refresh enables the button, so a direct call cannot start a
  // second job or an empty one.
  if (job_ != 0 || files_->count() == 0 || folder_->text().isEmpty()) return;
  // The field shows where the job writes.
  SetFolder(QString::fromStdString(Request().folder));
  outcome_.reset();
  messages_->clear();
  log_->clear();
  writtenFolder_.clear();
  progress_->setValue(0);
  step_->setText(tr("waiting"));
  elapsed_.start();
  // The request is built a second time, now from the folder that SetFolder has put in the field.
  // That path has already been resolved, so it comes out the same. SetFolder has to come before
  // job_ is set, as it does nothing during a run.
  job_ = jobs_.Demodulate(
      Request(), this,
      [this](const std::string& step, double share) {
        // One bar over the whole batch; the time left from its pace so far.
        const std::string left = TimeLeftText(elapsed_.elapsed() / 1000.0, share);
        // The time left is appended only when TimeLeftText gives one.
        step_->setText(
            StepText(QString::fromStdString(step)) +
            (left.empty() ? QString() : QStringLiteral(" · ") + QString::fromStdString(left)));
        progress_->setValue(static_cast<int>(share * 1000));
      },
      [this](const DemodOutcome& outcome) { Finished(outcome); });
  // With job_ set, this locks the inputs and turns Close into Cancel.
  Refresh();
}

void DemodDialog::reject() {
  // While a job runs, Cancel ends the job; the dialog stays to say how it ended.
  if (job_ != 0) {
    // Esc and the window's close box come through here as well, so they too cancel the job and
    // leave the dialog open. Finished brings the button back.
    jobs_.Cancel(job_);
    step_->setText(tr("cancelling"));
    cancel_->setEnabled(false);
    return;
  }
  // With no job running this closes the dialog, which deletes it.
  QDialog::reject();
}

void DemodDialog::Finished(const DemodOutcome& outcome) {
  // Cleared before anything else, as Refresh below and the destructor both take a job_ other than
  // 0 for a running job.
  job_ = 0;
  outcome_ = outcome;
  const int written = static_cast<int>(outcome.written.size());
  // The bar full when all is done, empty when the batch did not get through;
  // the label says how it ended and what was kept.
  if (outcome.ok) {
    step_->setText(tr("Done: %n file(s) written.", nullptr, written));
    progress_->setValue(progress_->maximum());
  } else {
    // A batch that was cancelled or failed may still have written files, so their number is added
    // to how it ended.
    QString end = outcome.cancelled ? tr("Cancelled.") : tr("Failed (see the messages).");
    if (written > 0) end += QLatin1Char(' ') + tr("%n file(s) written.", nullptr, written);
    step_->setText(end);
    progress_->setValue(progress_->minimum());
  }
  // The full report and the list of files go to the Details box; the shorter log is always in
  // view.
  QString text = QString::fromStdString(outcome.report);
  if (written > 0) text += QLatin1Char('\n');
  for (const std::string& w : outcome.written)
    text += tr("written: %1\n").arg(QString::fromStdString(w));
  messages_->setPlainText(text);
  QString log = QString::fromStdString(outcome.log);
  if (written > 0) {
    // Taken from the first file written and not from the field, so Open folder leads to where a
    // result went. With nothing written it stays empty and the button stays off.
    writtenFolder_ = QFileInfo(QString::fromStdString(outcome.written.front())).absolutePath();
    log +=
        QLatin1Char('\n') + tr("%n file(s) written to %1.", nullptr, written).arg(writtenFolder_);
  }
  log_->setPlainText(log);
  Refresh();
}

void DemodDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt would not deliver the drop.
  if (!running() && !LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void DemodDialog::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  // Tested again here, since AddFiles ignores files during a run and the drop must not be reported
  // as accepted then.
  if (running() || files.isEmpty()) return;
  AddFiles(files);
  event->acceptProposedAction();
}

// Works out every button's state afresh from job_, the file list and the folder. Code that changes
// one of these has to end with this call, directly or through the folder's signal.
void DemodDialog::Refresh() {
  const bool idle = job_ == 0;
  start_->setEnabled(idle && files_->count() > 0 && !folder_->text().isEmpty());
  // reject disabled the button while the job was being cancelled; once that is over it is needed
  // as Close.
  cancel_->setEnabled(true);
  cancel_->setText(idle ? tr("Close") : tr("Cancel"));
  openFolder_->setEnabled(idle && !writtenFolder_.isEmpty());
  // The choices stay locked during a run, so that what the dialog shows is what the job was given.
  for (QWidget* w : std::initializer_list<QWidget*>{files_, add_, remove_, folder_, choose_,
                                                    format_, cue_, measured_, window_})
    w->setEnabled(idle);
}

}  // namespace quadrion
