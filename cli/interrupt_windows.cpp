// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has no signals for these events: the console calls a control
// handler, on a thread of its own, for Ctrl+C and Ctrl+Break, for the console
// window closing and for the user logging off or the system shutting down.
// Each sets the flag as the signal it stands for would (SIGINT, SIGHUP,
// SIGTERM), so that the exit statuses are those of the Linux build.
#include <windows.h>

#include "cli/interrupt.h"

namespace quadrion::cli {
namespace {

HANDLE mainThread = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestInterrupt(SIGINT);
      break;
    case CTRL_CLOSE_EVENT:
      RequestInterrupt(SIGHUP);
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestInterrupt(SIGTERM);
      break;
    default:
      return FALSE;
  }
  // A read that waits on a pipe or the console returns, as EINTR ends it on Linux.
  if (mainThread) CancelSynchronousIo(mainThread);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // For the others Windows ends the process as soon as this returns (or
  // after a few seconds): the run removes its temporary files and exits
  // first, which ends this thread with it.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() {
  if (!mainThread) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A console event reaches every thread's reads through the handler above.
InterruptsToOtherThreads::InterruptsToOtherThreads() : old_{} {}
InterruptsToOtherThreads::~InterruptsToOtherThreads() = default;

}  // namespace quadrion::cli
