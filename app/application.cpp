// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/application.h"

#include <QIcon>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/QuadrionUnit.h"
#include "app/transfer_menu.h"

namespace quadrion {

// Starts the program's window and keeps an exception from ending the event loop. notify wraps the
// delivery of events, so a throwing handler loses that one event and the loop goes on; RunQuadrion
// catches what the window's construction throws, before the loop runs. Both report through
// ShowException, which calls errorBox when it is set and opens a message box otherwise.
std::function<void(const QString&)> Application::errorBox;

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quadrion"));
  setApplicationVersion(QStringLiteral(QUADRION_VERSION));
  setWindowIcon(QIcon(QStringLiteral(":/icons/quadrion.svg")));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  // Reached only after an exception: the event counts as not handled.
  return false;
}

void Application::ShowException(const QString& message) {
  if (errorBox) {
    errorBox(message);
    return;
  }
  QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Quadrion"), message);
}

int RunQuadrion(Application& app, SoundSystem& sound, const std::string& executablePath,
                const std::vector<std::string>& files) {
  std::unique_ptr<TQuadrionform> window;
  try {
    window = std::make_unique<TQuadrionform>(sound, executablePath);
  } catch (const std::exception& e) {
    Application::ShowException(QString::fromLocal8Bit(e.what()));
    return 1;
  } catch (...) {
    Application::ShowException(QString());
    return 1;
  }
  window->show();
  // After show, so that the main window is already up when the analysis windows open.
  if (window->transferMenu != nullptr && !files.empty()) {
    QStringList opened;
    for (const std::string& f : files) opened << QString::fromLocal8Bit(f.c_str());
    window->transferMenu->OpenTransfers(opened);
  }
  return app.exec();
}

}  // namespace quadrion
