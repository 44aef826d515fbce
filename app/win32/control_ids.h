// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Win32 window's control and menu numbers and window classes.

namespace quadrion {

// Control and menu identifiers. The test driver (tests/windows/window_check.cpp)
// clicks them by these numbers.
enum ControlId : int {
  kIdLev30k = 101,
  kIdLevsepL,
  kIdLevsepR,
  kIdLevgain,
  kIdAuto30k,
  kIdAutosepLch,
  kIdAutosepRch,
  kIdBtnStartStop,
  kIdCD4rader,
  kIdPlayDevList,
  kIdRecDevList,
  kIdSaveEn,
  kIdLevCH1,  // to kIdLevCH1 + 3
  // The readouts beside them (app/logic/readouts.h).
  kIdBarValue = 120,   // to kIdBarValue + 3, in the order of Bar
  kIdGaugeName = 124,  // to kIdGaugeName + 3
  kIdLampState = 128,
  // Fixed numbers: the tests under Wine give them (menu 203 is Store config).
  kIdMenuStart = 201,
  kIdMenuStop = 202,
  kIdMenuStoreConfig = 203,
  kIdMenuClose = 204,
  kIdDebug1 = 205,
  kIdMenuCalibrate = 206,
  kIdMenuPlayTransfer = 207,
  kIdMenuStopTransfer = 208,
  kIdMenuAbout = 209,
  kIdMenuAnalyse = 210,
  kIdMenuDemodulate = 211,
  kIdMenuCancelJob = 212,
};

// The window classes, found by the test driver.
inline constexpr const wchar_t* kFormClass = L"Quadrionform";
inline constexpr const wchar_t* kNoticeClass = L"QuadrionNotice";

}  // namespace quadrion
