// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/carrier_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/plot_colours.h"

namespace quadrion {
namespace {

// Levels below this are no carrier at all; the axis does not follow them down.
constexpr double kFloorDb = -100;

}  // namespace

CarrierPlot::CarrierPlot(QWidget* parent)
    : QWidget(parent), caption_(tr("carrier level, left blue, right red; drop-outs shaded")) {
  setObjectName(QStringLiteral("carrierPlot"));
  setMinimumSize(320, 160);
}

void CarrierPlot::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

// Keeps a copy and fits the level axis to it. Levels from -23 to -18 dB give an axis from -30 to
// -10; with no finite level at all it runs from -20 to 0.
void CarrierPlot::SetAnalysis(const TransferAnalysis& analysis) {
  analysis_ = analysis;
  // Starting values that any usable level replaces; a `high` still at -200 means that none was
  // found.
  double low = 0, high = -200;
  for (const auto& row : analysis_.carrierDb) {
    for (double db : row) {
      if (!std::isfinite(db)) continue;
      low = std::min(low, std::max(db, kFloorDb));
      high = std::max(high, db);
    }
  }
  // The extra 1 dB keeps a level that is itself a whole ten off the border: -20 gives a top of
  // -10. The top does not go above 0.
  topDb_ = high > -200 ? std::min(0.0, std::ceil((high + 1) / 10) * 10) : 0;
  // At least 20 dB below the top, so that a steady level still gets a readable axis and paintEvent
  // does not divide by zero.
  bottomDb_ = std::min(topDb_ - 20, std::floor((low - 1) / 10) * 10);
  update();
}

void CarrierPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PlotColours colours = PlotColoursOf(palette());
  p.fillRect(rect(), colours.background);
  const QFontMetrics fm = p.fontMetrics();
  // The left margin is measured from a wide level label in the current font, and the bottom one
  // from the line height, so the labels fit when the font changes.
  const QRectF area(fm.horizontalAdvance(QStringLiteral("-100 dB")) + 6, 6,
                    width() - fm.horizontalAdvance(QStringLiteral("-100 dB")) - 14,
                    height() - fm.height() - 14);
  // An empty analysis has no length; the lower limit keeps x from dividing by zero.
  const double seconds = std::max(analysis_.seconds, 1e-3);
  auto x = [&](double t) { return area.left() + area.width() * t / seconds; };
  auto y = [&](double db) {
    const double v = std::clamp(db, bottomDb_, topDb_);
    return area.top() + area.height() * (topDb_ - v) / (topDb_ - bottomDb_);
  };

  // Drop-outs first, under the lines: each side's in its colour, at least a pixel wide.
  for (const TransferDropout& d : analysis_.dropouts) {
    // The mask keeps the index at 0 or 1, within the two side colours.
    QColor c = colours.side[static_cast<size_t>(d.side & 1)];
    // Translucent, so that drop-outs of both sides at the same time show through each other.
    c.setAlpha(60);
    const double left = x(d.start);
    p.fillRect(
        QRectF(left, area.top(), std::max(1.0, x(d.start + d.seconds) - left), area.height()), c);
  }
  // The level grid, every 10 dB, and the time at each end.
  p.setPen(colours.grid);
  for (double db = bottomDb_; db <= topDb_ + 0.5; db += 10)
    p.drawLine(QPointF(area.left(), y(db)), QPointF(area.right(), y(db)));
  p.setPen(colours.text);
  p.drawRect(area);
  for (double db = bottomDb_; db <= topDb_ + 0.5; db += 10) {
    p.drawText(QRectF(0, y(db) - fm.height() / 2.0, area.left() - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 dB").arg(db));
  }
  const QRectF below(area.left(), area.bottom() + 4, area.width(), fm.height());
  p.drawText(below, Qt::AlignLeft, QStringLiteral("0 s"));
  p.drawText(below, Qt::AlignRight, QStringLiteral("%1 s").arg(analysis_.seconds, 0, 'f', 1));
  p.drawText(below, Qt::AlignHCenter, caption_);

  // One point per interval, at its middle.
  const size_t n = analysis_.carrierDb.size();
  // The axes and caption are drawn even when there are no levels to plot.
  if (n == 0) return;
  p.setRenderHint(QPainter::Antialiasing);
  for (int side = 0; side < 2; ++side) {
    QPainterPath path;
    for (size_t i = 0; i < n; ++i) {
      // With intervals of 0.25 s the first point lies at 0.125 s. The cap keeps the point of a
      // last, partly filled interval inside the plot.
      const double t =
          std::min(seconds, (static_cast<double>(i) + 0.5) * analysis_.intervalSeconds);
      const double db = analysis_.carrierDb[i][static_cast<size_t>(side)];
      // A level that is not finite is drawn on the bottom line, so the curve drops there instead
      // of breaking off.
      const QPointF point(x(t), y(std::isfinite(db) ? db : bottomDb_));
      if (i == 0) {
        path.moveTo(point);
      } else {
        path.lineTo(point);
      }
    }
    // The right side dashed over the left, so that equal levels show both.
    p.setPen(QPen(colours.side[static_cast<size_t>(side)], 1.5,
                  side == 0 ? Qt::SolidLine : Qt::DashLine));
    p.drawPath(path);
  }
}

}  // namespace quadrion
