// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The stretches of a side's input whose carrier cannot be trusted, so that a
// measurement leaves out what the chain makes of them.
//
// While the carrier is gone (a drop-out) the chain holds its phase and the
// difference term is zero, so the sum alone counts; where it comes back, and at
// a click, the phase jumps and the difference path rings. Either pushes the
// balance a meter reads away from the record's. The input's carrier band
// (22 to 38 kHz) tells a drop-out: an FM carrier keeps its level, so a short
// block far below the carrier's running level is one. A click is an impulse:
// it stands out most above the carrier band (42 to 47.5 kHz), where a transfer
// holds little but noise and the carrier's outer sidebands, as a sample far
// above that band's running level (or far above the carrier's amplitude). Such a block, and the
// chain's and a meter's ringing after it (kGuardFrames), is marked unusable. Blocks are whole and
// start at or before the fault, and the chain is causal: a term is never affected before the block
// that is marked.
#include <array>
#include <cstdint>
#include <vector>

#include "offline/band_lanes.h"
#include "offline/synth.h"

namespace quadrion::offline {

class CarrierFaults {
 public:
  static constexpr int kBlock = 48;  // frames (0.5 ms)
  // After a faulty block: the chain's latency and its difference path's ringing,
  // and the meters' band-passes' (a click's echo is below 1 % by then).
  static constexpr int kGuardFrames = 1440;  // 15 ms
  // Against the carrier band's running RMS: a block below this share of it is
  // a drop-out, a sample above this many times its peak a click. Above the
  // carrier band, a sample this many times the band's running RMS is a click
  // (noise's peaks in a block seldom reach 5 times; a half-scale click's stand
  // 6 to 12 times over programme that fills the band, far more over a record's).
  static constexpr double kDropoutShare = 0.35;  // -9 dB
  static constexpr double kClickFactor = 4.0;    // +12 dB
  static constexpr double kClickOverNoise = 6.0;

  CarrierFaults();

  // Consecutive frames of interleaved (left, right) input words, 24-bit in bits
  // 8 to 31; afterwards usable(side) holds one flag per frame given.
  void Add(const int32_t* words, int32_t frames);
  // The same for one side alone, from its words words[0], words[stride], ...:
  // the sides keep apart, so that each may be added on a thread of its own.
  void AddSide(int side, const int32_t* words, int32_t frames, int stride = 1);
  const std::vector<uint8_t>& usable(int side) const { return sides_[side].usable; }

  // Frames marked unusable so far, guards included, and the faulty blocks' own.
  int64_t unusableFrames(int side) const { return sides_[side].unusable; }
  int64_t faultyFrames(int side) const { return sides_[side].faulty; }

 private:
  // One band's running level and what a block holds.
  struct Band {
    double sumSquares = 0;  // of the output in the block being filled
    double peak = 0;        // the largest |output| in it
    double logLevel = 0;    // log of the band's running mean square
    void Take(double y);    // a frame of the band's output
    double Level() const;   // the running mean square
    void Follow(double share);
  };
  struct Side {
    // The input through the carrier band (lane 0) and the band above it (lane 1).
    BandLanes filters{BandLimit(22000.0, 38000.0), BandLimit(42000.0, 47500.0)};
    Band carrier, above;
    int filled = 0;  // frames of the block being filled
    std::vector<uint8_t> usable;
    int64_t blocks = 0;  // closed so far
    int64_t guard = 0;   // frames still to mark after a faulty block
    int64_t unusable = 0, faulty = 0;
  };
  // Judges the block just filled, whose frames end at usable[end].
  void CloseBlock(Side& s, size_t end);
  std::array<Side, 2> sides_;
};

}  // namespace quadrion::offline
