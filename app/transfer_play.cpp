// SPDX-License-Identifier: GPL-2.0-or-later
// File > Play transfer...: a transfer file through the live chain to the chosen
// playback device, so that the scroll bars, Auto, the gauges and the lamp work
// on it as they do on the pick-up, before anything is written.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <exception>

#include "app/QuadrionUnit.h"
#include "app/transfer_file_filter.h"
#include "audio/transfer_file.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

// How often the title shows the transfer's position.
constexpr int kPositionIntervalMs = 250;

QString Clock(int64_t frames) {
  const int64_t seconds = frames / kSampleRate;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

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
  transferTimer_ = new QTimer(this);
  transferTimer_->setInterval(kPositionIntervalMs);
  connect(transferTimer_, &QTimer::timeout, this, &TQuadrionform::ShowTitle);
}

void TQuadrionform::menuPlayTransferClick() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Play transfer"), QString(),
                                   TransferFileFilter(QStringLiteral("Transfers")));
  if (!path.isEmpty()) PlayTransfer(path);
}

void TQuadrionform::menuStopTransferClick() {
  if (transfer_) SetRunning(false);
}

bool TQuadrionform::PlayTransfer(const QString& path) {
  if (!demodBank || liveSound_ == nullptr) return false;
  std::unique_ptr<CaptureFrameSource> source;
  try {
    source = OpenTransferFile(path.toStdString());
  } catch (const std::exception& e) {
    ShowNotice(QStringLiteral("The transfer cannot be played.\n\n%1.")
                   .arg(QString::fromStdString(e.what())));
    return false;
  }
  SetRunning(false);  // what plays now, live or another transfer, stops first
  const uint64_t number = ++transferNumber_;
  // From the pacing thread: the end waits here for the window's own thread.
  auto ended = [this, number](const std::string& error) {
    {
      std::lock_guard lock(transferEndMutex_);
      transferEndNumber_ = number;
      transferEndError_ = error;
    }
    QMetaObject::invokeMethod(this, "TransferEnded", Qt::QueuedConnection);
  };
  transfer_ = std::make_unique<FileCaptureSystem>(*liveSound_, std::move(source), ended);
  transferName_ = QString::fromStdString(transfer_->Name());
  transferState_.clear();
  streamSetup_.sound = transfer_.get();
  ConfigureStream(streamSetup_);
  // A start that fails ends the transfer (ShowRunning) and says why (StartFailed).
  if (!SetRunning(true)) {
    transferName_.clear();
    ShowTitle();
    return false;
  }
  transferTimer_->start();
  ShowTitle();
  return true;
}

void TQuadrionform::TransferEnded() {
  std::string error;
  {
    std::lock_guard lock(transferEndMutex_);
    // A transfer stopped and replaced since it reported is no longer news.
    if (transferEndNumber_ != transferNumber_ || !transfer_) return;
    error = transferEndError_;
  }
  transferState_ = error.empty() ? QStringLiteral("ended") : QStringLiteral("could not be read");
  SetRunning(false);
  if (!error.empty()) {
    ShowNotice(QStringLiteral("The transfer stopped.\n\n%1.").arg(QString::fromStdString(error)));
  }
}

void TQuadrionform::TransferRunning(bool isRunning) {
  if (isRunning && !transfer_) transferName_.clear();  // live again
  if (!isRunning && transfer_) {
    // The worker has left: the stream goes back to the live devices.
    if (transferState_.isEmpty()) {
      transferState_ = QStringLiteral("stopped at ") + Clock(transfer_->Position());
    }
    transferTimer_->stop();
    streamSetup_.sound = liveSound_;
    ConfigureStream(streamSetup_);
    transfer_.reset();
  }
  menuStopTransfer->setEnabled(transfer_ != nullptr);
}

QString TQuadrionform::TransferTitle() const {
  if (transferName_.isEmpty()) return {};
  if (!transfer_) return transferName_ + QStringLiteral(": ") + transferState_;
  QString at = Clock(transfer_->Position());
  if (transfer_->Frames() >= 0) at += QStringLiteral(" / ") + Clock(transfer_->Frames());
  return transferName_ + QStringLiteral(" ") + at;
}

}  // namespace quadrion
