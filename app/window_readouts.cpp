// SPDX-License-Identifier: GPL-2.0-or-later
// What the window shows beside the layout's controls, which keep their places
// and names: each scroll bar's value, the gauges' channel names, the lamp's
// state in words, names for a screen reader, and a key for the carrier gate.
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>

#include "app/QuadrionUnit.h"
#include "app/needle_gauge.h"
#include "audio/stream_engine.h"

namespace quadrion {
namespace {

// A pre-gain shift of n bits multiplies the input by 2^n.
constexpr double kDecibelsPerBit = 6.02;

QLabel* Readout(QWidget* parent, const QString& name, QRect geometry, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

QString TQuadrionform::PreGainText(int shift) {
  return QStringLiteral("+%1 dB").arg(static_cast<int>(shift * kDecibelsPerBit + 0.5));
}

void TQuadrionform::CreateReadouts() {
  QWidget* client = lev30k->parentWidget();
  struct Bar {
    QScrollBar* bar;
    QPushButton* autoButton;
    const char* name;
    const char* spoken;
    int top;
  };
  const Bar bars[] = {
      {lev30k, Auto30k, "lev30kValue", "30 kHz level (carrier threshold)", 8},
      {levsepL, AutosepLch, "levsepLValue", "left separation", 40},
      {levsepR, AutosepRch, "levsepRValue", "right separation", 72},
  };
  for (const Bar& b : bars) {
    QLabel* value =
        Readout(client, QString::fromUtf8(b.name), {447, b.top, 34, 17}, Qt::AlignRight);
    const QString spoken = QString::fromUtf8(b.spoken);
    auto show = [value, bar = b.bar, spoken](int v) {
      value->setText(QString::number(v));
      bar->setAccessibleDescription(spoken + QStringLiteral(" ") + QString::number(v));
    };
    show(b.bar->value());
    connect(b.bar, &QScrollBar::valueChanged, value, show);
    b.bar->setAccessibleName(spoken);
    value->setAccessibleName(spoken);
    b.autoButton->setAccessibleName(QStringLiteral("Auto ") + spoken);
    b.autoButton->setToolTip(QStringLiteral("Measure the ") + spoken +
                             QStringLiteral(" from the signal"));
  }
  QLabel* gain = Readout(client, QStringLiteral("levgainValue"), {404, 195, 44, 17}, Qt::AlignLeft);
  auto showGain = [this, gain](int v) {
    gain->setText(PreGainText(v));
    levgain->setAccessibleDescription(QStringLiteral("pre-gain ") + PreGainText(v));
  };
  showGain(levgain->value());
  connect(levgain, &QScrollBar::valueChanged, gain, showGain);
  levgain->setAccessibleName(QStringLiteral("pre-gain"));

  // The gauges' channels, on their outer sides.
  const std::tuple<NeedleGauge*, const char*, const char*, QRect> gauges[] = {
      {levCH1, "LF", "left front (CH1)", {3, 123, 22, 17}},
      {levCH2, "LR", "left rear (CH2)", {3, 178, 22, 17}},
      {levCH3, "RF", "right front (CH3)", {267, 123, 20, 17}},
      {levCH4, "RR", "right rear (CH4)", {267, 178, 20, 17}},
  };
  for (const auto& [gauge, shortName, spoken, where] : gauges) {
    QLabel* name =
        Readout(client, gauge->objectName() + QStringLiteral("Name"), where, Qt::AlignHCenter);
    name->setText(QString::fromUtf8(shortName));
    name->setToolTip(QString::fromUtf8(spoken));
    gauge->setAccessibleName(QString::fromUtf8(spoken));
  }

  lampState_ =
      Readout(client, QStringLiteral("CD4raderState"), {108, 172, 76, 14}, Qt::AlignHCenter);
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
  QString state;
  if (colour == LampColour::kRed) {
    state = QStringLiteral("carrier");
  } else if (colour == LampColour::kGreen) {
    state = QStringLiteral("gate off");
  } else if (running) {
    state = QStringLiteral("no carrier");
  }
  lampState_->setText(state);
  CD4rader->setAccessibleDescription(state.isEmpty() ? QStringLiteral("stopped") : state);
}

}  // namespace quadrion
