// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/carrier_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/carrier_plot.h"
#include "app/plot_colours.h"
#include "app/window_placement.h"

namespace quadrion {
namespace {
// Shows the carrier of the running stream block by block: two level labels, a spectrum and a
// history. ShowBlock feeds all three from one BlockResult, and CarrierInputDb takes the pre-gain
// out for labels and history alike, so that they agree. ShowStopped blanks labels and spectrum and
// sets stopped_, by which the next ShowBlock knows that a new run has begun. The window holds a
// reference to the CarrierSpectrum it switches on and off, which must therefore outlive it.
constexpr double kTopDb = 0.0;
// The spectrum's axis is fixed, unlike the history's, which follows its levels; the curves of
// successive blocks can be compared by eye.
constexpr double kBottomDb = -100.0;
}  // namespace

// Takes the mean power per frame, then the pre-gain back out. Each bit of shift is about 6.02 dB,
// so -8 dB measured at a shift of 2 is about -20.04 dB on the input. A count of zero frames is
// taken as no power instead of dividing by it. A result of -200 or less stands for no carrier and
// passes unchanged, as a negative shift could otherwise lift it into the range of real levels.
double CarrierInputDb(int64_t powerSum, int32_t frames, int preGainShift) {
  const double db = CarrierDbfs(frames > 0 ? static_cast<double>(powerSum) / frames : 0.0);
  // The pre-gain shifts the samples before the carrier's power is taken; the
  // spectrum is the input's own.
  return db <= -200.0 ? db : db - 20.0 * std::log10(2.0) * preGainShift;
}

QString CarrierLevelText(const char* side, int64_t powerSum, int32_t frames, int preGainShift) {
  const double db = CarrierInputDb(powerSum, frames, preGainShift);
  // The same limit as in CarrierInputDb, so its mark for no carrier is never printed as a figure.
  if (db <= -200.0) return QStringLiteral("%1  no carrier").arg(side);
  return QStringLiteral("%1  %2 dBFS").arg(side).arg(db, 0, 'f', 1);
}

CarrierSpectrumPlot::CarrierSpectrumPlot(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 240);
  setObjectName(QStringLiteral("plot"));
}

// An empty value removes the curves; the grid and its labels stay.
void CarrierSpectrumPlot::SetSpectrum(const std::optional<CarrierSpectrumView>& spectrum) {
  spectrum_ = spectrum;
  update();
}

void CarrierSpectrumPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PlotColours colours = PlotColoursOf(palette());
  p.fillRect(rect(), colours.background);
  // Room on the right for half the last frequency label, centred on the edge.
  const QString lastLabel = QStringLiteral("%1k").arg(kCarrierViewHighHz / 1000);
  const int right = fontMetrics().horizontalAdvance(lastLabel) / 2 + 4;
  // The 44 pixels on the left hold the level labels, 40 wide; the 22 below hold the frequency
  // labels, which start 4 down and are 16 high.
  const QRectF area = QRectF(rect()).adjusted(44, 8, -right, -22);
  auto x = [&](double hz) {
    return area.left() +
           area.width() * (hz - kCarrierViewLowHz) / (kCarrierViewHighHz - kCarrierViewLowHz);
  };
  // Levels off the axis are held at its edge: -130 dB is drawn at -100.
  auto y = [&](double db) {
    return area.top() +
           area.height() * (kTopDb - std::clamp(db, kBottomDb, kTopDb)) / (kTopDb - kBottomDb);
  };
  p.setPen(colours.grid);
  for (double db = kBottomDb; db <= kTopDb; db += 20) {
    p.drawLine(QPointF(area.left(), y(db)), QPointF(area.right(), y(db)));
  }
  for (double hz = kCarrierViewLowHz; hz <= kCarrierViewHighHz; hz += 5000) {
    p.drawLine(QPointF(x(hz), area.top()), QPointF(x(hz), area.bottom()));
  }
  p.setPen(colours.text);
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
      // Each band is drawn at its middle, so the curve begins half a band above the low edge and
      // ends half a band below the high one.
      const QPointF point(x(kCarrierViewLowHz + (band + 0.5) * bandHz),
                          y(spectrum_->bandDb[side][band]));
      if (band == 0) {
        path.moveTo(point);
      } else {
        path.lineTo(point);
      }
    }
    p.setPen(QPen(colours.side[static_cast<size_t>(side)], 1.5));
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
  for (QLabel* label : {leftLevel, rightLevel}) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    label->setFont(font);
  }
  // Needs both labels, so it comes after they are made.
  ColourLevels();
  plot = new CarrierSpectrumPlot(this);
  history = new CarrierPlot(this);
  // Replaces the object name that CarrierPlot's constructor gave it.
  history->setObjectName(QStringLiteral("carrierHistory"));
  history->setMinimumSize(480, 140);
  history->SetCaption(tr("the last minute's carrier level, left blue, right red"));
  auto* levels = new QHBoxLayout;
  levels->addWidget(leftLevel);
  levels->addStretch();
  levels->addWidget(rightLevel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(levels);
  layout->addWidget(plot, 2);
  layout->addWidget(history, 1);
}

// Reads the window's palette but changes only the labels' own, so that the side colours suit the
// current background.
void CarrierWindow::ColourLevels() {
  const PlotColours colours = PlotColoursOf(palette());
  for (int side = 0; side < 2; ++side) {
    QLabel* label = side == 0 ? leftLevel : rightLevel;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colours.side[static_cast<size_t>(side)]);
    label->setPalette(pal);
  }
}

void CarrierWindow::changeEvent(QEvent* event) {
  // A change of theme arrives here. Setting the labels' palettes sends the event to them and not
  // to this window, so this does not call itself again.
  if (event->type() == QEvent::PaletteChange) ColourLevels();
  QWidget::changeEvent(event);
}

void CarrierWindow::ShowBlock(const BlockResult& r, int32_t frames, int preGainShift) {
  leftLevel->setText(CarrierLevelText("left", r.sidePowerSum[0], frames, preGainShift));
  rightLevel->setText(CarrierLevelText("right", r.sidePowerSum[1], frames, preGainShift));
  // A block that comes without a spectrum leaves the last curve standing.
  if (r.carrierSpectrum) plot->SetSpectrum(r.carrierSpectrum);
  // Has to come before this block's levels are added, or the new run would lose its first point.
  if (stopped_) levels_.clear();
  stopped_ = false;
  levels_.push_back({CarrierInputDb(r.sidePowerSum[0], frames, preGainShift),
                     CarrierInputDb(r.sidePowerSum[1], frames, preGainShift)});
  while (levels_.size() > static_cast<size_t>(kHistoryBlocks)) levels_.pop_front();
  // The plot takes a transfer's analysis, so the history is dressed as one, with only interval,
  // length and levels filled in. This block's length is used for the whole history: 8 blocks of
  // 0.25 s make a plot 2 s wide. It widens until kHistoryBlocks is reached, and from then on the
  // oldest block drops out.
  TransferAnalysis shown;
  shown.intervalSeconds = static_cast<double>(frames) / kSampleRate;
  shown.seconds = shown.intervalSeconds * static_cast<double>(levels_.size());
  shown.carrierDb.assign(levels_.begin(), levels_.end());
  history->SetAnalysis(shown);
}

void CarrierWindow::ShowStopped() {
  stopped_ = true;
  leftLevel->setText(QStringLiteral("left  stopped"));
  rightLevel->setText(QStringLiteral("right  stopped"));
  plot->SetSpectrum(std::nullopt);
}

void CarrierWindow::showEvent(QShowEvent* event) {
  spectrum_.enabled = true;
  // Beside the main window the first time; where the user put it after that.
  if (!placed_ && parentWidget() != nullptr) PlaceBeside(*this, *parentWidget()->window());
  // Set on the first show even when there is no parent to sit beside, so later shows leave the
  // position alone.
  placed_ = true;
  QWidget::showEvent(event);
}

void CarrierWindow::hideEvent(QHideEvent* event) {
  spectrum_.enabled = false;
  QWidget::hideEvent(event);
}

}  // namespace quadrion
