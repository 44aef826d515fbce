// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A needle gauge over 0 to 100: a half dial, a needle and the percentage text.
#include <QWidget>

namespace quadrion {

class NeedleGauge : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMin = 0;
  static constexpr int kMax = 100;

  explicit NeedleGauge(QWidget* parent = nullptr);

  // A value outside 0 to 100 shows as the nearer end.
  void setValue(int value);
  int value() const { return value_; }
  QString text() const;  // the percentage shown, e.g. "42%"

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int value_ = 0;
};

}  // namespace quadrion
