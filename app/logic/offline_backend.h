// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's offline work on transfers, without a toolkit: analysing a file
// and demodulating files into a folder, as plain values, behind OfflineBackend
// (app/logic/offline_bridge.cpp, over the offline library as the command line
// uses it). Each window runs it on a worker thread of its own kind.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demod/alignment.h"
#include "demod/demod_bank.h"
#include "io/output_formats.h"

namespace quadrion {

// A drop-out: frames whose phase the chain held for 1 ms or more.
struct TransferDropout {
  int side = 0;        // 0 left, 1 right
  double start = 0;    // seconds
  double seconds = 0;  // length
};

struct TransferSide {
  double carrierDb = 0;        // dBFS, relative to a full-scale carrier
  double heldShare = 0;        // share of frames whose phase was held
  double peakDeviationHz = 0;  // largest phase step between two measured frames
  double basebandPeakDb = 0;   // the input low-passed at 15 kHz, dBFS
  int64_t clipped = 0;         // samples at the 24-bit limits
};

struct TransferAnalysis {
  std::string input;
  int32_t inputRate = 0;
  double seconds = 0;     // at 96 kHz
  int32_t threshold = 0;  // in force for the held frames and drop-outs
  double intervalSeconds = 0;
  std::vector<std::array<double, 2>> carrierDb;  // per interval, left and right
  std::array<TransferSide, 2> sides;
  std::vector<TransferDropout> dropouts;
  std::array<AlignmentEstimate, 2> alignment;
  std::vector<std::string> warnings;  // no carrier, samples that wrap
  bool suggests = false;              // none without a carrier
  int32_t suggestedThreshold = 0;
  int32_t suggestedPreGain = 0;
  std::array<std::optional<int32_t>, 2> suggestedSeparation;
};

// The positions and chain the window runs with.
struct WindowChain {
  int32_t threshold = 0;
  int32_t preGain = 0;
  int32_t sepLeft = 0;
  int32_t sepRight = 0;
  bool gate = true;
  ChainOptions chain;
};

struct DemodRequest {
  std::vector<std::string> inputs;
  std::string folder;
  io::OutputKind format = io::kDefaultFolderKind;
  // An input with a CUE sheet beside it (its name with .cue) is cut into the
  // sheet's tracks.
  bool cueTracks = true;
  // Empty: positions and alignment measured from each input, as a first
  // command-line run measures them.
  std::optional<WindowChain> positions;
};

struct JobEnd {
  bool ok = false;
  bool cancelled = false;
  std::string messages;  // notes, warnings and errors as the command line prints them
};

struct AnalysisOutcome : JobEnd {
  TransferAnalysis analysis;
};

struct DemodOutcome : JobEnd {
  std::vector<std::string> written;  // files in place
  std::string summary;               // what the command line prints on standard output
  // What the dialog shows: for each input a paragraph under its name with its
  // notes, errors and summary in the order they came, then the batch's lines.
  std::string report;
  // The same in plain sentences, as the dialog's log shows it.
  std::string log;
};

// Where a job stands: the step ("threshold", "demod", ...) and the share done (0 to 1).
using ProgressFn = std::function<void(const std::string& step, double share)>;
// Whether the job's window has asked it to stop; any thread.
using CancelledFn = std::function<bool()>;

class OfflineBackend {
 public:
  virtual ~OfflineBackend() = default;
  // On a worker; never throw. A job ends at the first check of `cancelled`
  // that finds it true. A job that was given up on may still run while the
  // next one starts: the two share nothing but the backend.
  virtual AnalysisOutcome Analyze(const std::string& path, const ProgressFn& progress,
                                  const CancelledFn& cancelled) = 0;
  virtual DemodOutcome Demodulate(const DemodRequest& request, const ProgressFn& progress,
                                  const CancelledFn& cancelled) = 0;
};

// The offline library's work (app/logic/offline_bridge.cpp), on up to `cores`
// cores (0: those the process may run on; 1: one input after another).
std::unique_ptr<OfflineBackend> MakeOfflineBackend(int cores = 0);

}  // namespace quadrion
