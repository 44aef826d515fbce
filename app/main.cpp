// SPDX-License-Identifier: GPL-2.0-or-later
#include <clocale>
#include <cstdio>
#include <optional>

#include "app/application.h"
#include "app/command_line.h"
#include "app/graphical_session.h"
#include "audio/alsa_sound_system.h"
#include "audio/pipewire_rate.h"

int main(int argc, char** argv) {
  using quadrion::WindowCommandLine;
  // Read before the toolkit, which needs a display: --help and --version do not.
  const WindowCommandLine line =
      quadrion::ReadWindowCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (line.action) {
    case WindowCommandLine::Action::kHelp:
      std::fputs(quadrion::WindowHelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case WindowCommandLine::Action::kVersion:
      std::fputs(quadrion::WindowVersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case WindowCommandLine::Action::kError:
      std::fprintf(stderr, "quadrion: %s\n", line.error.c_str());
      return 2;
    case WindowCommandLine::Action::kRun:
      break;
  }
  quadrion::PrepareStreamRateRequests();  // before any thread starts
  quadrion::RepairPipeWireRate();         // what a killed window left set
  std::optional<quadrion::DisplayGuard> noDisplay(std::in_place);
  quadrion::Application app(argc, argv);
  // Qt sets the C library's locale from the desktop's language; numbers that C
  // functions write or read (files, tags) keep the point.
  std::setlocale(LC_NUMERIC, "C");
  noDisplay.reset();
  return quadrion::RunQuadrion(app, quadrion::AlsaSoundSystem(),
                               quadrion::Application::applicationFilePath().toStdString(),
                               line.files);
}
