#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

#include "cli/cli_error.h"

namespace quadrion::cli {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterrupt(int /*signal*/) {
  interrupted.store(true);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() {
  return interrupted.load();
}
void RequestInterrupt() {
  interrupted.store(true);
}
void ClearInterrupt() {
  interrupted.store(false);
}

void ThrowIfInterrupted() {
  if (InterruptRequested()) throw CliError(kExitInterrupted, "interrupted; no output written");
}

}  // namespace quadrion::cli
