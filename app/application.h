// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The application object: the one place where an exception that escapes an
// event handler is caught and shown.
#include <QApplication>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace quadrion {

class SoundSystem;

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows an error in the standard message box (tests replace the box).
  static void ShowException(const QString& message);
  static std::function<void(const QString&)> errorBox;
};

// Start-up: builds the main window on `sound`, runs the event loop and returns
// the exit code. An exception during construction is shown and ends the
// program with 1. Each of `files` opens in an analysis window beside it.
int RunQuadrion(Application& app, SoundSystem& sound, const std::string& executablePath,
                const std::vector<std::string>& files = {});

}  // namespace quadrion
