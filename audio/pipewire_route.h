// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Watches where a PipeWire graph routes this process's streams. A session
// manager moves a stream whose device went away to another device (a laptop
// microphone, or the monitor of our own output: a feedback loop at full
// scale). Our streams ask not to be moved; for a server that moves them
// anyway (a PulseAudio client cannot ask), this watch sees the move.
#include <memory>
#include <string>

namespace quadrion {

class PipeWireRouteWatch {
 public:
  // Null when no PipeWire server answers.
  static std::shared_ptr<PipeWireRouteWatch> Start();
  virtual ~PipeWireRouteWatch() = default;
  // What happened to this process's capture (true) or playback stream since
  // it was first linked: its device went, or the server linked it to another
  // node. Empty while it stays where it was first linked. Cheap: the I/O
  // threads ask every few tens of milliseconds.
  virtual std::string Moved(bool capture) const = 0;
};

}  // namespace quadrion
