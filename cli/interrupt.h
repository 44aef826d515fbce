// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Signals that end a run (Ctrl-C, SIGTERM, the terminal closing, a reader of
// standard output going away, the file size limit) end a command at the next
// check, so that it can remove its temporary files before it exits with
// 128 + the signal's number, as shells report a death by that signal.
#include <csignal>
#include <string>

namespace quadrion::cli {

// Routes SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ to the flag below
// (idempotent), except those the process was started with ignored. Blocking calls return EINTR
// rather than restart, so that a run waiting on a FIFO stops too.
void InstallInterruptHandler();
bool InterruptRequested();
// What the handler does; tests call it to interrupt a run.
void RequestInterrupt(int signal = SIGINT);
void ClearInterrupt();

// 128 + the signal that came (130 for none recorded).
int InterruptExitCode();
// "interrupted by SIGHUP" and the like.
std::string InterruptText();

// A signal reaches one thread: this hands the one that came, while this
// process's handler takes it, to every other thread of the process, so that
// each blocking call waiting anywhere returns (EINTR) and its run sees the flag.
void PassInterruptToOtherThreads();

// Throws io::Cancelled() when a signal has come (cli_error.h maps it to the
// signal's exit status).
void ThrowIfInterrupted();

// While it lives, the calling thread leaves SIGINT, SIGTERM and SIGHUP to the
// process's other threads: a thread that waits in blocking reads must be the
// one they reach, so that its call returns (EINTR). Threads created meanwhile
// inherit the block.
class InterruptsToOtherThreads {
 public:
  InterruptsToOtherThreads();
  ~InterruptsToOtherThreads();
  InterruptsToOtherThreads(const InterruptsToOtherThreads&) = delete;
  InterruptsToOtherThreads& operator=(const InterruptsToOtherThreads&) = delete;

 private:
  sigset_t old_;
};

}  // namespace quadrion::cli
