// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Qt ends the program with abort() (status 134) when its platform plugin can
// open no display. While a DisplayGuard stands, that end becomes a message
// saying what is missing and exit status 1. It is meant to stand around the
// construction of the application object only.
#include <QtGlobal>

namespace quadrion {

class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace quadrion
