// SPDX-License-Identifier: GPL-2.0-or-later
#include <clocale>
#include <optional>

#include "app/application.h"
#include "app/graphical_session.h"
#include "audio/alsa_sound_system.h"
#include "audio/pipewire_rate.h"

int main(int argc, char** argv) {
  quadrion::PrepareStreamRateRequests();  // before any thread starts
  quadrion::RepairPipeWireRate();         // what a killed window left set
  std::optional<quadrion::DisplayGuard> noDisplay(std::in_place);
  quadrion::Application app(argc, argv);
  // Qt sets the C library's locale from the desktop's language; numbers that C
  // functions write or read (files, tags) keep the point.
  std::setlocale(LC_NUMERIC, "C");
  noDisplay.reset();
  return quadrion::RunQuadrion(app, quadrion::AlsaSoundSystem(),
                               quadrion::Application::applicationFilePath().toStdString());
}
