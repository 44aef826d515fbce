// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/interrupt.h"

#ifndef _WIN32
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>

#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {

// Holds the number of the last signal, with 0 for none. A second signal overwrites the first, and
// the exit status and message then follow the later one.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

#ifndef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Does nothing but store the number, as little else may be done in a signal handler; the run
// notices it at its next ThrowIfInterrupted or InterruptRequested.
extern "C" void OnSignal(int signal) {
  caught.store(signal);
}
#endif

// The default also covers 0, in step with InterruptExitCode, which falls back to SIGINT too.
const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGXFSZ:
      return "SIGXFSZ (the file size limit)";
    default:
      return "SIGINT";
  }
}

}  // namespace

#ifndef _WIN32
// Windows: cli/interrupt_windows.cpp.
void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = 0;  // no SA_RESTART
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) {
    // A signal ignored by whoever started us (nohup, a trap '') stays ignored.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

void PassInterruptToOtherThreads() {
#ifdef __linux__
  const int signal = caught.load();
  struct sigaction now {};
  // Only to our own handler: a signal of default action would end the process.
  if (signal == 0 || sigaction(signal, nullptr, &now) != 0 || now.sa_handler != OnSignal) return;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  const auto self = static_cast<long>(syscall(SYS_gettid));
  const auto process = static_cast<long>(getpid());
  while (const dirent* e = readdir(tasks)) {
    const long thread = std::strtol(e->d_name, nullptr, 10);
    // A thread that blocks the signal keeps it pending, which does no harm.
    if (thread > 0 && thread != self) syscall(SYS_tgkill, process, thread, signal);
  }
  closedir(tasks);
#endif
}

#endif

bool InterruptRequested() {
  return caught.load() != 0;
}
void RequestInterrupt(int signal) {
  caught.store(signal);
}
void ClearInterrupt() {
  caught.store(0);
}

// Loads the flag once, so that the test and the sum see the same signal. SIGTERM, 15, gives 143.
int InterruptExitCode() {
  const int signal = caught.load();
  return 128 + (signal != 0 ? signal : SIGINT);
}

std::string InterruptText() {
  return std::string("interrupted by ") + SignalName(caught.load());
}

void ThrowIfInterrupted() {
  if (InterruptRequested()) throw io::Cancelled();
}

int ExitCode(const Error& e) {
  switch (e.kind()) {
    case ErrorKind::kUsage:
      return kExitUsage;
    case ErrorKind::kCancelled:
      return InterruptExitCode();
    case ErrorKind::kFailure:
      break;
  }
  return kExitFailure;
}

// Only a cancelled run gets the signal's name in front of the error's own text.
std::string ErrorText(const Error& e) {
  if (e.kind() == ErrorKind::kCancelled) return InterruptText() + "; " + e.what();
  return e.what();
}

#ifndef _WIN32
InterruptsToOtherThreads::InterruptsToOtherThreads() {
  // SIGPIPE and SIGXFSZ go to the thread whose write raised them: not blocked.
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  // Keeps the caller's mask in old_. The mask belongs to one thread, so the object must be
  // destroyed on the thread that made it.
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

InterruptsToOtherThreads::~InterruptsToOtherThreads() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}
#endif

}  // namespace quadrion::cli
