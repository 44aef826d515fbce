// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// quadrion-cli analyze: what a transfer holds, side by side and over time — the
// carrier's level and drop-outs, the deviation, the baseband's peak and
// clipping, the alignment — and the settings it suggests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demod/alignment.h"
#include "demod/carrier_view.h"
#include "demod/demod_bank.h"
#include "io/input_findings.h"
#include "io/run_hooks.h"
#include "io/transfer_source.h"
#include "offline/model_choice.h"

namespace quadrion::offline {

struct AnalyzeOptions {
  std::string input;
  std::string csvPath;
  std::string plotPath;
  std::optional<int32_t> threshold;  // default: what Auto picks
  std::optional<int32_t> preGain;    // default 0
  ChainOptions chain;                // the band (--wide) the analysis runs with
  double intervalSeconds = 0;        // rows of the table over time; 0: chosen by the length
};

// Frames whose phase the chain held (power at or below threshold^2) for at
// least a millisecond.
struct Dropout {
  int side = 0;
  int64_t start = 0;  // frame
  int64_t frames = 0;
};

// One side over one stretch of frames.
struct SideStretch {
  int64_t frames = 0;
  double powerSum = 0;      // the chain's carrier power (I² + Q²), which decides what it holds
  double bandSquares = 0;   // the carrier band-pass's output squared, computed without wrapping
  int64_t bandWrapped = 0;  // samples where the chain's carrier band-pass wraps
  int64_t held = 0;         // frames at or below the threshold
  // Both past the chain's start (kSettleFrames), whose filters ring from rest:
  int32_t peakStep = 0;      // largest phase step between two measured frames (65536 a turn)
  int32_t basebandPeak = 0;  // largest |baseband| (input low-passed at 15 kHz), 16-bit units
  int64_t clipped = 0;       // input samples at the 24-bit limits

  void Merge(const SideStretch& o);
  // The carrier's peak in dBFS: the band-pass's RMS times sqrt(2) (the chain's
  // own power wraps near full scale, and reads low there).
  double CarrierDb() const;
  double HeldShare() const { return frames ? static_cast<double>(held) / frames : 0; }
  double PeakDeviationHz() const { return peakStep / 65536.0 * 96000.0; }
  double BasebandPeakDb() const;
};

struct TransferReport {
  std::string input;
  int32_t inputRate = 0;  // converted to 96000 Hz when another
  int64_t frames = 0;     // at 96000 Hz
  int32_t threshold = 0;  // in force for the held frames and drop-outs
  bool thresholdSuggested = false;
  int32_t preGain = 0;  // given, or the suggested one
  ChainOptions chain;
  int64_t intervalFrames = 0;
  std::vector<std::array<SideStretch, 2>> intervals;
  std::array<SideStretch, 2> whole;
  std::vector<Dropout> dropouts;
  std::string noCarrierWarning;  // empty when the carrier is there
  // Empty when the pre-gain wraps no sample and the carrier band-pass none (a
  // line for each that does).
  std::string wrapWarning;
  // Suggestions (none without a carrier).
  int32_t suggestedThreshold = 0;
  int32_t suggestedPreGain = 0;  // the one the suggested separations balance at
  int32_t largestPreGain = 0;    // what the input's peaks allow
  std::array<std::optional<int32_t>, 2> suggestedSeparation;
  std::array<std::string, 2> separationNote;  // for a side that gave none: what it takes
  std::array<AlignmentEstimate, 2> alignment;
  // The difference path's model the transfer supports (or the chain's own,
  // where it cannot tell), as a plain demod chooses it; the suggestions are
  // measured through it.
  ModelChoice model;
  io::InputFindings findings;  // what reading the file found (a named file only)
};

// Reads the transfer from its start, in the hooks' stages "threshold", "model"
// (at most kModelStretchFrames from its middle), "alignment" and "analysis"
// (the caller keeps a stream's start for the later passes). Throws io::Error.
TransferReport AnalyzeTransfer(io::TransferSource& in, const AnalyzeOptions& o,
                               const io::RunHooks& hooks = {});
// The same on the file at `path` ("-": standard input, kept in memory).
TransferReport AnalyzeTransfer(const std::string& path, const AnalyzeOptions& o,
                               const io::RunHooks& hooks = {});

}  // namespace quadrion::offline
