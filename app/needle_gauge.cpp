// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/needle_gauge.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quadrion {

// Draws a percentage as a needle on a half ellipse fitted to the widget's size. setValue clamps
// and stores the number and asks for a repaint when it has changed; paintEvent derives all the
// geometry afresh from the current rectangle, so a resize needs no extra state.
NeedleGauge::NeedleGauge(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void NeedleGauge::setValue(int value) {
  const int clamped = std::clamp(value, kMin, kMax);
  if (clamped == value_) return;
  value_ = clamped;
  update();
}

QString NeedleGauge::text() const {
  return QStringLiteral("%1%").arg(value_);
}

void NeedleGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  // Frame and face.
  p.setPen(pal.color(QPalette::Dark));
  p.setBrush(pal.color(QPalette::Base));
  p.drawRect(r);

  // The dial: an upper half ellipse standing on the bottom edge.
  const QPointF centre(r.center().x(), r.bottom() - 2);
  // With the centre 2 above the bottom edge, these radii leave 3 pixels free at the left, right
  // and top.
  const qreal rx = r.width() / 2 - 3;
  const qreal ry = r.height() - 5;
  QPainterPath arc;
  arc.moveTo(centre.x() - rx, centre.y());
  // Starts at the left end (180 degrees) and sweeps clockwise over the top, as a negative sweep
  // does in Qt.
  arc.arcTo(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), 180, -180);
  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);

  // Ticks every 10%.
  for (int t = 0; t <= 10; ++t) {
    const qreal a = std::numbers::pi * (1.0 - t / 10.0);
    const QPointF outer(centre.x() + rx * std::cos(a), centre.y() - ry * std::sin(a));
    const QPointF inner(centre.x() + 0.85 * rx * std::cos(a), centre.y() - 0.85 * ry * std::sin(a));
    p.drawLine(inner, outer);
  }

  // The percentage, under the needle's pivot.
  p.setPen(pal.color(QPalette::WindowText));
  p.drawText(QRectF(r.left(), centre.y() - ry * 0.55, r.width(), ry * 0.5), Qt::AlignCenter,
             text());

  // The needle from the pivot: 0 points left, 100 right.
  const qreal a = std::numbers::pi * (1.0 - value_ / 100.0);
  // At 25 the angle is 0.75 pi, so cosine is about -0.71 and sine 0.71: the tip lies up and to the
  // left. The sine is subtracted because y grows downwards.
  const QPointF tip(centre.x() + 0.95 * rx * std::cos(a), centre.y() - 0.95 * ry * std::sin(a));
  p.setPen(QPen(pal.color(QPalette::WindowText), 1.5));
  p.drawLine(centre, tip);
}

}  // namespace quadrion
