// SPDX-License-Identifier: GPL-2.0-or-later
// The device lists read afresh when a device box opens. The chosen devices
// stay chosen wherever the new lists put them; one that is no longer listed
// stays chosen too (a start then says it cannot be opened), marked in its box.
#include "app/QuadrionUnit.h"
#include "app/device_combo.h"
#include "audio/device_catalogue.h"

namespace quadrion {
namespace {

void Reselect(const DeviceGuid& chosen, const QString& shown,
              const std::array<DeviceGuid, MaxDevices>& guids, int32_t count, int32_t& index,
              QComboBox* box) {
  if (chosen.IsNull()) {
    box->setCurrentIndex(-1);
    box->setEditText(shown);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (guids[static_cast<size_t>(i)] == chosen) {
      index = i;
      box->setCurrentIndex(i);
      return;
    }
  }
  box->setCurrentIndex(-1);
  const QString gone = QStringLiteral(" (not found)");
  box->setEditText(shown.endsWith(gone) ? shown : shown + gone);
}

}  // namespace

void TQuadrionform::WatchDeviceLists(SoundSystem& sound) {
  deviceSound_ = &sound;
  for (QComboBox* box : {PlayDevList, RecDevList}) {
    if (auto* combo = dynamic_cast<DeviceCombo*>(box))
      combo->beforePopup = [this] { RefreshDevices(); };
  }
}

void TQuadrionform::RefreshDevices() {
  if (deviceSound_ == nullptr) return;
  const DeviceGuid play = playDevGuid;
  const DeviceGuid rec = recDevGuid;
  const QString playShown = PlayDevList->currentText();
  const QString recShown = RecDevList->currentText();
  PlayDevList->clear();
  RecDevList->clear();
  EnumerateDevices(*deviceSound_, playListView_, recListView_);
  Reselect(play, playShown, playDevGuids, playDevCount, playDevIndex, PlayDevList);
  Reselect(rec, recShown, recDevGuids, recDevCount, recDevIndex, RecDevList);
}

}  // namespace quadrion
