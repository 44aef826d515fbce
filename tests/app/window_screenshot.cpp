// SPDX-License-Identifier: GPL-2.0-or-later
// Saves a picture of the window after one block of music with a carrier, for the
// documentation: window_screenshot OUT.png (QT_SCALE_FACTOR sets the scale);
// with "stopped" after it, the window as it opens.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "app/QuadrionUnit.h"
#include "app/application.h"
#include "tests/support/sim_sound_system.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
  using namespace quadrion;
  namespace t = quadrion::testing;
  const bool stopped = argc == 3 && std::string(argv[2]) == "stopped";
  if (argc != 2 && !stopped) {
    std::fprintf(stderr, "usage: window_screenshot OUT.png [stopped]\n");
    return 2;
  }
  Application app(argc, argv);
  SimSoundSystem sim;
  sim.AddPlaybackDevice(t::Guid(1), "Speakers");
  sim.AddCaptureDevice(t::Guid(2), "Line In");
  sim.SetCaptureSource(t::MusicWithCarrier);
  int rc = 1;
  {
    TQuadrionform w(sim, "/nonexistent/quadrion");
    w.SetStopPause(std::chrono::milliseconds(0));
    w.show();
    if (stopped) {
      t::Pump();
      return w.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    w.Debug1->trigger();
    w.AutosepLch->click();
    w.AutosepRch->click();
    w.Auto30k->click();
    w.btnStartStop->click();
    t::Pump();
    sim.AdvanceHalves(1);
    sim.WaitPlaybackUnlocks(1);
    t::WaitUntil([&] { return w.lev30k->value() != 0; }, std::chrono::seconds(10));
    t::Pump();
    rc = w.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  }
  return rc;
}
