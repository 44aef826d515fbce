// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/transfer_player.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/QuadrionUnit.h"
#include "demod/stream_format.h"

namespace quadrion {
namespace {

// Shows where the playing transfer stands and sends pause, stop and seek to the main window. A
// timer runs Refresh, which reads everything afresh from window_.transfer(); a null there means
// that nothing plays. The bar counts tenths of a second and the transfer counts frames, so each
// direction converts through kSampleRate. dragging_ ties the two together: while it is set,
// Refresh leaves the bar where the user holds it.
constexpr int kStepsPerSecond = 10;  // the bar's resolution
constexpr int kRefreshMs = 250;      // a block

QString Clock(int64_t frames) {
  // Part seconds are dropped and hours are not split off: 65 seconds give 1:05 and 3700 give
  // 61:40.
  const int64_t seconds = frames / kSampleRate;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TransferPlayer::TransferPlayer(TQuadrionform& window)
    : QWidget(&window, Qt::Window), window_(window) {
  setObjectName(QStringLiteral("transferPlayer"));
  setWindowTitle(QStringLiteral("Transfer"));
  position = new QSlider(Qt::Horizontal, this);
  position->setObjectName(QStringLiteral("transferPosition"));
  position->setAccessibleName(QStringLiteral("Position in the transfer"));
  position->setMinimumWidth(320);
  time = new QLabel(this);
  time->setObjectName(QStringLiteral("transferTime"));
  pause = new QPushButton(QStringLiteral("Pause"), this);
  pause->setObjectName(QStringLiteral("transferPause"));
  stop = new QPushButton(QStringLiteral("Stop"), this);
  stop->setObjectName(QStringLiteral("transferStop"));
  note = new QLabel(this);
  note->setObjectName(QStringLiteral("transferNote"));
  note->setWordWrap(true);
  auto* row = new QHBoxLayout;
  row->addWidget(position, 1);
  row->addWidget(time);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(note, 1);
  buttons->addWidget(pause);
  buttons->addWidget(stop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);

  connect(pause, &QPushButton::clicked, this, [this] {
    // The transfer can end between two refreshes while the button is still enabled, so it is
    // looked up again at the click.
    const FileCaptureSystem* t = window_.transfer();
    if (t != nullptr) window_.logic().transferPlayback().SetPaused(!t->Paused());
    Refresh();
  });
  connect(stop, &QPushButton::clicked, this, [this] { window_.menuStopTransferClick(); });
  // A seek where the bar is let go (or moved by the keyboard), not at every pixel.
  connect(position, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
  connect(position, &QSlider::sliderReleased, this, [this] {
    dragging_ = false;
    // Widened to 64 bits before the multiplication, so that the product with the sample rate does
    // not overflow an int. A bar at 125 seeks to 12.5 seconds.
    window_.logic().transferPlayback().Seek(int64_t{position->value()} * kSampleRate /
                                            kStepsPerSecond);
  });
  connect(position, &QSlider::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderMove || dragging_) return;
    // Qt emits actionTriggered before the slider's value has changed, so the seek waits for the
    // event loop and then reads the new value.
    QTimer::singleShot(0, this, [this] {
      window_.logic().transferPlayback().Seek(int64_t{position->value()} * kSampleRate /
                                              kStepsPerSecond);
    });
  });
  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &TransferPlayer::Refresh);
  timer_->start();
  Refresh();
}

void TransferPlayer::Refresh() {
  const FileCaptureSystem* t = window_.transfer();
  const bool playing = t != nullptr;
  pause->setEnabled(playing);
  stop->setEnabled(playing);
  position->setEnabled(playing && t->Seekable() && t->Frames() > 0);
  // The bar keeps its last place and is only disabled.
  if (!playing) {
    note->setText(QStringLiteral("Over: Start plays the live input again."));
    time->clear();
    return;
  }
  setWindowTitle(QString::fromStdString(t->Name()));
  note->setText(QStringLiteral("Plays in place of the live input; Stop goes back to it."));
  pause->setText(t->Paused() ? QStringLiteral("Go on") : QStringLiteral("Pause"));
  // A negative length counts as zero, which gives the bar an empty range.
  const int64_t frames = std::max<int64_t>(t->Frames(), 0);
  // The range is set before the value, because the slider clamps a value to the range it has.
  position->setRange(0, static_cast<int>(frames * kStepsPerSecond / kSampleRate));
  if (!dragging_) {
    const QSignalBlocker quiet(position);
    position->setValue(static_cast<int>(t->Position() * kStepsPerSecond / kSampleRate));
  }
  time->setText(Clock(t->Position()) + QStringLiteral(" / ") + Clock(frames));
}

}  // namespace quadrion
