// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's side of a half, around whatever decoder demodulates it: the
// scroll-bar positions read at its start, the one-shot "Auto" requests taken
// and served, the carrier lamp, the carrier window's spectrum, and the
// BlockResult handed to the window.
#include <cstdint>

#include "demod/block_processor.h"

namespace quadrion {

// What the start of a half took from the window.
struct HalfRequests {
  BlockSettings settings;
  bool sepLRequested = false;
  bool sepRRequested = false;
};

// Reads the positions (all 0 without them) and takes the bank's separation
// requests, in the order of ProcessHalf's step 2.
HalfRequests TakeHalfRequests(DemodBank& bank, const ControlPositions* positions);

// The BlockResult of a half that `measured`: the separation requests taken at
// its start served, the threshold request taken and served, the lamp while
// the carrier gate is on and the spectrum while ports.spectrum is enabled
// (from the capture frames, when given). Hands it to ports.results and
// returns it.
BlockResult ServeHalfRequests(DemodBank& bank, const HalfRequests& taken,
                              const HalfResult& measured, const BlockPorts& ports,
                              const uint8_t* capture, int32_t frames);

}  // namespace quadrion
