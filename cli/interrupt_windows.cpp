// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has no signals for these events: the console calls a control
// handler, on a thread of its own, for Ctrl+C and Ctrl+Break, for the console
// window closing and for the user logging off or the system shutting down.
// Each sets the flag as the signal it stands for would (SIGINT, SIGHUP,
// SIGTERM), so that the exit statuses are those of the Linux build.
#include <windows.h>

#include "cli/interrupt.h"
#include "io/temp_file.h"

namespace quadrion::cli {
namespace {

HANDLE mainThread = nullptr;
// Within the 5 seconds Windows gives a console process to end.
constexpr DWORD kStopWithinMs = 3500;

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
  // For the others Windows ends the process as soon as this returns, or 5
  // seconds after the event: the run stops, removes its temporary files and
  // exits (129 or 143) first, which ends this thread with it. A run that
  // cannot stop in time (a write waiting on a slow disk) still leaves no
  // partial file: they are removed here (open, each goes with its last
  // handle) and Windows ends the process.
  Sleep(kStopWithinMs);
  io::RemoveLiveTempFiles();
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
void PassInterruptToOtherThreads() {}
InterruptsToOtherThreads::InterruptsToOtherThreads() : old_{} {}
InterruptsToOtherThreads::~InterruptsToOtherThreads() = default;

}  // namespace quadrion::cli
