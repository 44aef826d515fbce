// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a long run tells its caller how far it has come and learns that it
// should stop. Every member may be empty; the calls come on the caller's
// thread, between halves.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "io/error.h"

namespace quadrion::io {

struct RunHooks {
  // A stage of the run begins (`total` frames, 0 when not known), advances to
  // `done` frames, and ends.
  std::function<void(std::string_view stage, int64_t total)> begin;
  std::function<void(int64_t done)> progress;
  std::function<void()> end;
  // True once the run should stop: it then throws Cancelled().
  std::function<bool()> cancelled;
  // What the caller's thread holds while a run reads on a thread of its own
  // (the command line leaves its signals to that thread, so that they end
  // its blocking reads).
  std::function<std::shared_ptr<void>()> readingElsewhere;
  // Called when every output is complete, just before they replace any file:
  // what the caller must still be able to tell (its standard output) is
  // checked there, and a throw leaves every file as it was.
  std::function<void()> beforeInstall;

  void Begin(std::string_view stage, int64_t total) const {
    if (begin) begin(stage, total);
  }
  void Progress(int64_t done) const {
    if (progress) progress(done);
  }
  void End() const {
    if (end) end();
  }
  void BeforeInstall() const {
    if (beforeInstall) beforeInstall();
  }
  bool Cancelled() const { return cancelled && cancelled(); }
  void ThrowIfCancelled() const {
    if (Cancelled()) throw io::Cancelled();
  }
};

}  // namespace quadrion::io
