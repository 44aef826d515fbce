// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A demodulation's outputs planned and checked: their paths and format before
// anything is read or created, their length once the input's is known and as
// the run goes.
#include <cstdint>
#include <string>
#include <vector>

#include "io/sound_io.h"
#include "io/track_list.h"
#include "offline/demodulate_file.h"

namespace quadrion::offline {

class OutputPlan {
 public:
  // Throws a usage error for an output format that cannot take four channels,
  // or a path that is an input's or another output's.
  explicit OutputPlan(const DemodOptions& o);

  // The input's length known: the output holds it, each track inside it.
  void CheckLength(int64_t frames) const;
  // `frames` written so far still fit the container.
  void CheckGrowth(int64_t frames) const;

 private:
  std::string output_;
  std::vector<io::TrackFile> tracks_;
  io::OutputKind kind_;
};

}  // namespace quadrion::offline
