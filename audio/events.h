// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Auto-reset events and a wait for either of two, over the standard library.
// All events share one mutex and condition variable: there are only a handful
// of them, and a shared pair is what makes waiting on two of them simple.
#include <cstdint>

namespace quadrion {

class AutoResetEvent {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  // Signals the event; one wait that sees it resets it.
  void Set();
  // Waits until signalled and resets it.
  void Wait();

 private:
  friend int32_t WaitForEither(AutoResetEvent& first, AutoResetEvent& second);

  // Threads blocked in a wait right now, process-wide (for tests that must know
  // a waiter has got there).
  int32_t EventWaiters();
  bool signalled_ = false;  // guarded by the shared mutex
};

// Waits without time-out until either event is signalled, resets that one and
// returns its index (0 for first); with both signalled, 0.
int32_t WaitForEither(AutoResetEvent& first, AutoResetEvent& second);

// Threads blocked in a wait right now, process-wide (for tests that must know
// a waiter has got there).
int32_t EventWaiters();

}  // namespace quadrion
