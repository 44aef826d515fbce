// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/carrier_window.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace quadrion {
namespace {
constexpr double kTopDb = 0.0;
constexpr double kBottomDb = -100.0;
const QColor kSideColours[2] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28)};
}  // namespace

QString CarrierLevelText(const char* side, int64_t powerSum, int32_t frames) {
  const double db = CarrierDbfs(frames > 0 ? static_cast<double>(powerSum) / frames : 0.0);
  if (db <= -200.0) return QStringLiteral("%1  no carrier").arg(side);
  return QStringLiteral("%1  %2 dBFS").arg(side).arg(db, 0, 'f', 1);
}

CarrierSpectrumPlot::CarrierSpectrumPlot(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 240);
  setObjectName(QStringLiteral("plot"));
}

void CarrierSpectrumPlot::SetSpectrum(const std::optional<CarrierSpectrumView>& spectrum) {
  spectrum_ = spectrum;
  update();
}

void CarrierSpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Room on the right for half the last frequency label, centred on the edge.
  const QString lastLabel = QStringLiteral("%1k").arg(kCarrierViewHighHz / 1000);
  const int right = fontMetrics().horizontalAdvance(lastLabel) / 2 + 4;
  const QRectF area = QRectF(rect()).adjusted(44, 8, -right, -22);
  auto x = [&](double hz) {
    return area.left() +
           area.width() * (hz - kCarrierViewLowHz) / (kCarrierViewHighHz - kCarrierViewLowHz);
  };
  auto y = [&](double db) {
    return area.top() +
           area.height() * (kTopDb - std::clamp(db, kBottomDb, kTopDb)) / (kTopDb - kBottomDb);
  };
  p.setPen(QColor(0xdd, 0xdd, 0xdd));
  for (double db = kBottomDb; db <= kTopDb; db += 20) {
    p.drawLine(QPointF(area.left(), y(db)), QPointF(area.right(), y(db)));
  }
  for (double hz = kCarrierViewLowHz; hz <= kCarrierViewHighHz; hz += 5000) {
    p.drawLine(QPointF(x(hz), area.top()), QPointF(x(hz), area.bottom()));
  }
  p.setPen(Qt::black);
  for (double db = kBottomDb; db <= kTopDb; db += 20) {
    p.drawText(QRectF(0, y(db) - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(db));
  }
  for (double hz = kCarrierViewLowHz; hz <= kCarrierViewHighHz; hz += 5000) {
    p.drawText(QRectF(x(hz) - 30, area.bottom() + 4, 60, 16), Qt::AlignCenter,
               QStringLiteral("%1k").arg(hz / 1000));
  }
  if (!spectrum_) return;
  const double bandHz = (kCarrierViewHighHz - kCarrierViewLowHz) / kCarrierViewBands;
  for (int side = 0; side < 2; ++side) {
    QPainterPath path;
    for (int band = 0; band < kCarrierViewBands; ++band) {
      const QPointF point(x(kCarrierViewLowHz + (band + 0.5) * bandHz),
                          y(spectrum_->bandDb[side][band]));
      if (band == 0) {
        path.moveTo(point);
      } else {
        path.lineTo(point);
      }
    }
    p.setPen(QPen(kSideColours[side], 1.5));
    p.drawPath(path);
  }
}

CarrierWindow::CarrierWindow(CarrierSpectrum& spectrum, QWidget* parent)
    : QWidget(parent, Qt::Window), spectrum_(spectrum) {
  setObjectName(QStringLiteral("CarrierWindow"));
  setWindowTitle(QStringLiteral("Carrier"));
  leftLevel = new QLabel(QStringLiteral("left  no carrier"), this);
  rightLevel = new QLabel(QStringLiteral("right  no carrier"), this);
  leftLevel->setObjectName(QStringLiteral("leftLevel"));
  rightLevel->setObjectName(QStringLiteral("rightLevel"));
  for (int side = 0; side < 2; ++side) {
    QLabel* label = side == 0 ? leftLevel : rightLevel;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kSideColours[side]);
    label->setPalette(pal);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    label->setFont(font);
  }
  plot = new CarrierSpectrumPlot(this);
  auto* levels = new QHBoxLayout;
  levels->addWidget(leftLevel);
  levels->addStretch();
  levels->addWidget(rightLevel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(levels);
  layout->addWidget(plot, 1);
}

void CarrierWindow::ShowBlock(const BlockResult& r, int32_t frames) {
  leftLevel->setText(CarrierLevelText("left", r.sidePowerSum[0], frames));
  rightLevel->setText(CarrierLevelText("right", r.sidePowerSum[1], frames));
  if (r.carrierSpectrum) plot->SetSpectrum(r.carrierSpectrum);
}

void CarrierWindow::ShowStopped() {
  leftLevel->setText(QStringLiteral("left  stopped"));
  rightLevel->setText(QStringLiteral("right  stopped"));
  plot->SetSpectrum(std::nullopt);
}

void CarrierWindow::showEvent(QShowEvent* event) {
  spectrum_.enabled = true;
  QWidget::showEvent(event);
}

void CarrierWindow::hideEvent(QHideEvent* event) {
  spectrum_.enabled = false;
  QWidget::hideEvent(event);
}

}  // namespace quadrion
