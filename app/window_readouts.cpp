// SPDX-License-Identifier: GPL-2.0-or-later
// What the window shows beside the layout's controls, which keep their places
// and names: each scroll bar's value, the gauges' channel names, the lamp's
// state in words, names for a screen reader, and a key for the carrier gate.
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <array>

#include "app/QuadrionUnit.h"
#include "app/logic/readouts.h"
#include "app/needle_gauge.h"
#include "audio/stream_engine.h"

namespace quadrion {
namespace {

// Puts labels for values and states beside the window's controls and keeps them, and the texts a
// screen reader speaks, in step with what they describe. CreateReadouts needs the controls to
// exist already; it matches them to the placement tables by index and connects each scroll bar to
// a closure that rewrites its label. It ends by giving the lamp its first state through
// ShowLampState, which does nothing as long as lampState_ is null.
QLabel* Readout(QWidget* parent, const QString& name, const ReadoutPlace& p) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(p.left, p.top, p.width, p.height);
  const Qt::Alignment align = p.align == ReadoutAlign::kLeft    ? Qt::AlignLeft
                              : p.align == ReadoutAlign::kRight ? Qt::AlignRight
                                                                : Qt::AlignHCenter;
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

QString TQuadrionform::PreGainText(int shift) {
  // The qualified name reaches the free function; a plain PreGainText would find this member and
  // call itself without end.
  return QString::fromStdString(::quadrion::PreGainText(shift));
}

void TQuadrionform::CreateReadouts() {
  QWidget* client = lev30k->parentWidget();
  // In the order of kBarReadouts, as are the buttons below: the index alone joins a bar to its
  // text, place and button. The fourth, levgain, has no Auto button, hence the null.
  const std::array<QScrollBar*, 4> barWidgets{lev30k, levsepL, levsepR, levgain};
  const std::array<QPushButton*, 4> autoButtons{Auto30k, AutosepLch, AutosepRch, nullptr};
  for (size_t i = 0; i < kBarReadouts.size(); ++i) {
    const BarReadout& b = kBarReadouts[i];
    QScrollBar* bar = barWidgets[i];
    QLabel* value = Readout(client, QString::fromUtf8(b.name), b.place);
    const QString spoken = QString::fromUtf8(b.spoken);
    // Captures by value, because the closure outlives this function and the loop's variables.
    auto show = [value, bar, spoken, which = b.bar](int v) {
      const QString text = QString::fromStdString(BarValueText(which, v));
      value->setText(text);
      bar->setAccessibleDescription(spoken + QStringLiteral(" ") + text);
    };
    // valueChanged comes only with a change, so the starting value is shown by hand.
    show(bar->value());
    // With the label as context, the connection ends when the label is destroyed.
    connect(bar, &QScrollBar::valueChanged, value, show);
    bar->setAccessibleName(spoken);
    if (QPushButton* autoButton = autoButtons[i]) {
      value->setAccessibleName(spoken);
      autoButton->setAccessibleName(QStringLiteral("Auto ") + spoken);
      autoButton->setToolTip(QStringLiteral("Measure the ") + spoken +
                             QStringLiteral(" from the signal"));
    }
  }

  // The gauges' channels, on their outer sides.
  const std::array<NeedleGauge*, 4> gauges{levCH1, levCH2, levCH3, levCH4};
  for (size_t i = 0; i < gauges.size(); ++i) {
    const GaugeReadout& g = kGaugeReadouts[i];
    QLabel* name = Readout(client, gauges[i]->objectName() + QStringLiteral("Name"), g.place);
    name->setText(QString::fromUtf8(g.shortName));
    name->setToolTip(QString::fromUtf8(g.spoken));
    gauges[i]->setAccessibleName(QString::fromUtf8(g.spoken));
  }

  lampState_ = Readout(client, QStringLiteral("CD4raderState"), kLampStatePlace);
  CD4rader->setAccessibleName(QStringLiteral("CD-4 carrier lamp"));
  CD4rader->setToolTip(QString());
  // The gate, from the keyboard as by a double click on the lamp.
  auto* gate = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this);
  gate->setObjectName(QStringLiteral("gateShortcut"));
  connect(gate, &QShortcut::activated, this, &TQuadrionform::CD4raderDblClick);
  ShowLampState(LampColour::kButtonFace);
}

void TQuadrionform::ShowLampState(LampColour colour) {
  if (lampState_ == nullptr) return;
  const QString state = QString::fromStdString(LampStateText(colour, running));
  lampState_->setText(state);
  // An empty state leaves the label blank, but a screen reader is told "stopped".
  CD4rader->setAccessibleDescription(state.isEmpty() ? QStringLiteral("stopped") : state);
}

}  // namespace quadrion
