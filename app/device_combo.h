// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A device box whose list is read afresh each time it opens: devices come and
// go (a USB interface plugged in, a sound server started) while the window runs.
#include <QComboBox>
#include <functional>

namespace quadrion {

class DeviceCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Called just before the list opens.
  std::function<void()> beforePopup;
  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};

}  // namespace quadrion
