// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/graphical_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quadrion {
namespace {

// While a DisplayGuard lives, Qt messages go through OnStartMessage: a fatal one becomes a line on
// stderr and exit status 1, and the others go on to the handler installed before. The handler is a
// plain function with no access to the guard, so it finds that earlier handler in this variable,
// which the guard sets and clears.
QtMessageHandler previousHandler = nullptr;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (previousHandler) previousHandler(type, context, text);
    return;
  }
  const std::string display = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
  std::string reason;
  if (display.empty() && wayland.empty()) {
    reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    reason =
        "no display could be opened (DISPLAY=" + display + ", WAYLAND_DISPLAY=" + wayland + ")";
  }
  std::fprintf(stderr, "quadrion: the window needs a graphical session (X11 or Wayland): %s\n",
               reason.c_str());
  // _Exit runs no destructors or atexit functions and need not flush stdio.
  std::fflush(stderr);
  std::_Exit(1);  // nothing built yet that would need taking down
}

}  // namespace

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(OnStartMessage)) {
  previousHandler = previous_;
}

DisplayGuard::~DisplayGuard() {
  qInstallMessageHandler(previous_);
  previousHandler = nullptr;
}

}  // namespace quadrion
