// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/analysis_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/carrier_plot.h"

namespace quadrion {
namespace {

// Runs one transfer's analysis in a window and turns the outcome into a plot, a table and settings
// that can be applied. The constructor builds the widgets first and starts the job last, so that
// both callbacks find them in place: one moves the progress row, the other hands the outcome to
// Show. Show sets finished_, which tells the destructor that no job is left to cancel, and fills
// suggested_ before it enables the button that passes it on.
QString Db(double db) {
  return std::isfinite(db) ? QStringLiteral("%1 dBFS").arg(db, 0, 'f', 1) : QStringLiteral("none");
}

// Either the delay to two decimals, so that 1.5 reads "1.50 samples", or the reason why there is
// none. The result is plain text; the caller escapes it for HTML.
QString AlignmentText(const AlignmentEstimate& e) {
  if (e.delay) return QStringLiteral("%1 samples").arg(*e.delay, 0, 'f', 2);
  return QStringLiteral("none (%1)").arg(QString::fromUtf8(AlignmentDoubtText(e.doubt)));
}

}  // namespace

AnalysisWindow::AnalysisWindow(OfflineJobs& jobs, const std::string& path,
                               std::function<void(const SuggestedPositions&)> apply,
                               QWidget* parent, std::function<void()> play)
    : QWidget(parent, Qt::Window), jobs_(jobs), applyTo_(std::move(apply)) {
  setObjectName(QStringLiteral("analysisWindow"));
  // Closing the window deletes it, and the destructor then cancels a job that is still running.
  setAttribute(Qt::WA_DeleteOnClose);
  const QString name = QFileInfo(QString::fromStdString(path)).fileName();
  setWindowTitle(tr("%1 - analysis").arg(name));

  auto* layout = new QVBoxLayout(this);
  auto* running = new QHBoxLayout;
  step_ = new QLabel(tr("waiting"), this);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("analysisProgress"));
  // The bar takes whole numbers, so it counts thousandths of the job's share: 0.25 is shown as
  // 250.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("analysisCancel"));
  running->addWidget(step_);
  running->addWidget(progress_, 1);
  running->addWidget(cancel_);
  layout->addLayout(running);
  plot_ = new CarrierPlot(this);
  layout->addWidget(plot_, 1);
  details_ = new QLabel(this);
  details_->setObjectName(QStringLiteral("analysisDetails"));
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long figure (an alignment the side cannot give, and why) wraps in its
  // cell rather than widen the window past its plot.
  details_->setWordWrap(true);
  layout->addWidget(details_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("analysisMessage"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);  // the tool's words, whatever they hold
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  apply_ = new QPushButton(tr("Apply"), this);
  apply_->setObjectName(QStringLiteral("analysisApply"));
  apply_->setToolTip(
      tr("Set the main window's threshold, separations and pre-gain to the suggested ones"));
  // Disabled until Show has filled suggested_, or a click would hand over a threshold and pre-gain
  // of 0.
  apply_->setEnabled(false);
  if (play) {
    play_ = new QPushButton(tr("Play"), this);
    play_->setObjectName(QStringLiteral("analysisPlay"));
    play_->setToolTip(
        tr("Play the transfer through the main window's chain to its playback device, in "
           "place of the live input, with a position bar, pause and seek"));
    buttons->addWidget(play_);
    // Queued, so `play` runs on a later turn of the event loop, after the button has finished with
    // its click; with `this` as the context, the call is dropped if the window has gone by then.
    // `play` is moved from here and must not be used below.
    connect(play_, &QPushButton::clicked, this, std::move(play), Qt::QueuedConnection);
  }
  buttons->addWidget(apply_);
  layout->addLayout(buttons);

  // This only asks for the end: the window stays open until the outcome arrives in Show. The
  // button goes grey so that the request is made once.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancel_->setEnabled(false);
    step_->setText(tr("cancelling"));
    jobs_.Cancel(job_);
  });
  connect(apply_, &QPushButton::clicked, this, [this] {
    if (applyTo_) applyTo_(suggested_);
  });
  job_ = jobs_.Analyze(
      path, this,
      [this](const std::string& step, double share) {
        step_->setText(QString::fromStdString(step));
        progress_->setValue(static_cast<int>(share * 1000));
      },
      [this](const AnalysisOutcome& outcome) { Show(outcome); });
}

AnalysisWindow::~AnalysisWindow() {
  if (!finished_) jobs_.Cancel(job_);
}

void AnalysisWindow::Show(const AnalysisOutcome& outcome) {
  // Set ahead of the early returns, so that a cancelled or failed analysis counts as finished too.
  finished_ = true;
  cancel_->hide();
  progress_->hide();
  step_->hide();
  QString messages = QString::fromStdString(outcome.messages).trimmed();
  // Tested before `ok`, so that a cancelled run is not reported in red as a failure.
  if (outcome.cancelled) {
    message_->setText(tr("Cancelled."));
    return;
  }
  if (!outcome.ok) {
    message_->setStyleSheet(QStringLiteral("color: #b00000"));
    message_->setText(messages.isEmpty() ? tr("The analysis failed.") : messages);
    return;
  }
  const TransferAnalysis& a = outcome.analysis;
  plot_->SetAnalysis(a);
  QString html = tr("<p>%1 s").arg(a.seconds, 0, 'f', 1);
  if (a.inputRate != 96000) html += tr(", converted from %1 Hz").arg(a.inputRate);
  html += tr("; threshold %1</p>").arg(a.threshold);
  html += QStringLiteral("<table cellspacing=6><tr><th></th><th>left</th><th>right</th></tr>");
  // `text` gets both the side's figures and its index, because drop-outs and alignments are looked
  // up by index outside TransferSide. The three texts go into one arg call, which fills all places
  // in a single pass, so a per cent sign inside a figure is not taken for a place.
  auto row = [&](const QString& label, auto text) {
    html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                .arg(label, text(a.sides[0], 0), text(a.sides[1], 1));
  };
  row(tr("carrier level"), [](const TransferSide& s, int) { return Db(s.carrierDb); });
  row(tr("phase held"), [](const TransferSide& s, int) {
    return QStringLiteral("%1 %").arg(s.heldShare * 100, 0, 'f', 2);
  });
  row(tr("drop-outs"), [&](const TransferSide&, int side) {
    int count = 0;
    // The comparison adds 1 or 0: drop-outs on sides 0, 1 and 0 give 2 on the left and 1 on the
    // right.
    for (const TransferDropout& d : a.dropouts) count += d.side == side;
    return QString::number(count);
  });
  row(tr("peak deviation"), [](const TransferSide& s, int) {
    return QStringLiteral("%1 kHz").arg(s.peakDeviationHz / 1000, 0, 'f', 1);
  });
  row(tr("baseband peak"), [](const TransferSide& s, int) { return Db(s.basebandPeakDb); });
  row(tr("clipped samples"), [](const TransferSide& s, int) { return QString::number(s.clipped); });
  row(tr("alignment"), [&](const TransferSide&, int side) {
    // Escaped because the text goes into an HTML table, where a '<' would start a tag.
    return AlignmentText(a.alignment[static_cast<size_t>(side)]).toHtmlEscaped();
  });
  html += QStringLiteral("</table>");
  if (a.suggests) {
    // Filled by position: threshold, pre-gain, left, right. Reordering the fields of
    // SuggestedPositions would swap values here without an error.
    suggested_ = {a.suggestedThreshold, a.suggestedPreGain, a.suggestedSeparation[0],
                  a.suggestedSeparation[1]};
    // A side without a separation shows a dash here and stays empty in suggested_.
    auto sep = [](const std::optional<int32_t>& s) {
      return s ? QString::number(*s) : QStringLiteral("-");
    };
    html += tr("<p>Suggested: threshold %1, pre-gain %2, separation left %3, right %4</p>")
                .arg(a.suggestedThreshold)
                .arg(a.suggestedPreGain)
                .arg(sep(a.suggestedSeparation[0]), sep(a.suggestedSeparation[1]));
    apply_->setEnabled(true);
  } else {
    html += tr("<p>No settings suggested.</p>");
  }
  details_->setText(html);
  // The figures' wrapped height, which a window already shown does not grow to by itself.
  if (layout()->hasHeightForWidth())
    resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
  QStringList warnings;
  for (const std::string& w : a.warnings) warnings << QString::fromStdString(w);
  // After a successful run the label holds the analysis's own warnings, one to a line, and not
  // outcome.messages, which are shown for a failure only.
  if (!warnings.isEmpty()) {
    message_->setStyleSheet(QStringLiteral("color: #b00000"));
    message_->setText(warnings.join(QLatin1Char('\n')));
  }
}

}  // namespace quadrion
