// SPDX-License-Identifier: GPL-2.0-or-later
// The device lists are read afresh when a device box opens.
#include <gtest/gtest.h>

#include <QComboBox>

#include "audio/device_catalogue.h"
#include "window_fixture.h"

namespace quadrion::testing {
namespace {

TEST_F(WindowTest, ADeviceBoxThatOpensListsTheDevicesOfNowAndKeepsTheChosenOnes) {
  TQuadrionform& w = Open();
  w.RecDevList->setCurrentIndex(1);
  w.RecDevListSelect(1);  // Mic
  ASSERT_EQ(recDevGuid, Guid(4));
  ASSERT_EQ(w.RecDevList->count(), 2);

  sim.AddCaptureDevice(Guid(5), "USB Audio CODEC with a long name", "hw:usb");
  w.RecDevList->showPopup();
  w.RecDevList->hidePopup();
  ASSERT_EQ(w.RecDevList->count(), 3);
  EXPECT_EQ(w.RecDevList->itemText(2), "USB Audio CODEC with a long name");
  EXPECT_EQ(w.RecDevList->currentText(), "Mic");
  EXPECT_EQ(recDevGuid, Guid(4));
  EXPECT_EQ(w.recDevIndex, 1);
  // The new device can be chosen at once.
  w.RecDevListSelect(2);
  EXPECT_EQ(recDevGuid, Guid(5));
  // The other box is read afresh too, its choice kept.
  EXPECT_EQ(w.PlayDevList->count(), 2);
  EXPECT_EQ(playDevGuid, Guid(1));
  EXPECT_EQ(w.PlayDevList->currentText(), "Speakers A");
}

}  // namespace
}  // namespace quadrion::testing
