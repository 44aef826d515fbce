// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The real window on the simulated sound device, under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/QuadrionUnit.h"
#include "app/application.h"
#include "audio/device_catalogue.h"
#include "demod/demod_bank.h"
#include "demod/sample24.h"
#include "tests/settings/test_files.h"
#include "tests/support/sim_sound_system.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace quadrion::testing {

// Messages the application would have shown in its error box.
inline std::vector<QString>& ShownErrors() {
  static std::vector<QString> errors;
  return errors;
}

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<Application>(argc, argv);
    Application::errorBox = [](const QString& message) { ShownErrors().push_back(message); };
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<Application> app_;
};

// Runs the event loop until `done` or a generous limit; false at the limit.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Delivers what is queued: handlers run from the event queue.
inline void Pump() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

inline DeviceGuid Guid(uint8_t b) {
  DeviceGuid g;
  g.bytes.fill(b);
  return g;
}

// Left: a 1 kHz tone and a 30 kHz carrier; right: a 2 kHz tone and the carrier.
inline void MusicWithCarrier(int64_t firstFrame, int32_t frames, uint8_t* out) {
  for (int32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(firstFrame + i) / 96000.0;
    const double carrier = 0.08 * std::cos(2 * M_PI * 30000 * t);
    const double left = 0.25 * std::sin(2 * M_PI * 1000 * t) + carrier;
    const double right = 0.2 * std::sin(2 * M_PI * 2000 * t) + carrier;
    WriteSample24(static_cast<int32_t>(left * 8388607) * 256, out + i * 6);
    WriteSample24(static_cast<int32_t>(right * 8388607) * 256, out + i * 6 + 3);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.AddPlaybackDevice(Guid(1), "Speakers A", "hw:A");
    sim.AddPlaybackDevice(Guid(2), "Speakers B", "hw:B");
    sim.AddCaptureDevice(Guid(3), "Line In", "hw:line");
    sim.AddCaptureDevice(Guid(4), "Mic", "hw:mic");
    // The chosen devices are process-wide: each test starts as a fresh program.
    playDevGuid = {};
    recDevGuid = {};
    ShownErrors().clear();
  }
  void TearDown() override { window.reset(); }

  std::string ExecutablePath() const { return dir.File("quadrion"); }
  // The file beside the executable, which the window uses only when it exists.
  std::string SettingsPath() const { return dir.File("quadrion.ini"); }
  // The user's file otherwise, in a configuration folder of the test's own.
  std::string UserSettingsPath() const { return dir.File("config/quadrion/quadrion.ini"); }

  TQuadrionform& Open() {
    window.reset();  // one window at a time, as in the program
    window = std::make_unique<TQuadrionform>(sim, ExecutablePath());
    window->SetStopPause(std::chrono::milliseconds(0));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  QColor LampColour() const { return window->CD4rader->palette().color(QPalette::Window); }

  TempDir dir;
  ScopedEnv configHome{"XDG_CONFIG_HOME", dir.File("config").c_str()};
  SimSoundSystem sim;
  std::unique_ptr<TQuadrionform> window;
};

}  // namespace quadrion::testing
