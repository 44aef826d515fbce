// SPDX-License-Identifier: GPL-2.0-or-later
// What the window does when the sound server falters under a running stream:
// a stall that ends is ridden out (the run starts afresh in step and the gap
// is noted in the title); a server that went away is, when the settings file
// asks for it, waited for and the stream resumed when it is back.
#include <QDateTime>
#include <QTimer>

#include "app/QuadrionUnit.h"
#include "audio/stream_engine.h"

namespace quadrion {
namespace {

// How often a lost server is tried again.
constexpr int kServerRetryMs = 2000;

QString Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
}

QString Seconds(double s) {
  return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

}  // namespace

void TQuadrionform::StreamGap(int64_t millis) {
  if (updates_.Push(StreamGapNote{millis})) {
    QMetaObject::invokeMethod(this, "ApplyWindowUpdates", Qt::QueuedConnection);
  }
}

void TQuadrionform::ApplyStreamGap(const StreamGapNote& gap) {
  if (!ResynchroniseStream()) return;  // stopped: the start failure has been told
  streamTitle_ = QStringLiteral("a gap of %1 in the sound at %2 (the sound server stalled)")
                     .arg(Seconds(static_cast<double>(gap.millis) / 1000.0), Now());
  ShowTitle();
}

bool TQuadrionform::waitingForServer() const {
  return serverWaitTimer_ != nullptr && serverWaitTimer_->isActive();
}

void TQuadrionform::WaitForServer() {
  if (serverWaitTimer_ == nullptr) {
    serverWaitTimer_ = new QTimer(this);
    serverWaitTimer_->setInterval(kServerRetryMs);
    connect(serverWaitTimer_, &QTimer::timeout, this, &TQuadrionform::TryResume);
  }
  serverLostAt_ = std::chrono::steady_clock::now();
  serverWaitTimer_->start();
  streamTitle_ = QStringLiteral("waiting for the sound server since %1").arg(Now());
  ShowTitle();
}

void TQuadrionform::TryResume() {
  resuming_ = true;
  const bool started = SetRunning(true);
  resuming_ = false;
  if (!started) return;
  serverWaitTimer_->stop();
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - serverLostAt_).count();
  streamTitle_ =
      QStringLiteral("resumed at %1 after %2 without the sound server").arg(Now(), Seconds(waited));
  ShowTitle();
}

void TQuadrionform::UserStartsOrStops() {
  if (serverWaitTimer_ != nullptr) serverWaitTimer_->stop();
  if (!streamTitle_.isEmpty()) {
    streamTitle_.clear();
    ShowTitle();
  }
}

}  // namespace quadrion
