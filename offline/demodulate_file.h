// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A stereo transfer through the live chain into a four-channel file (or one
// file per track), with the positions given, read from a settings file or
// measured on the transfer first; every output through the checked output
// transaction.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demod/alignment.h"
#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "io/run_hooks.h"
#include "io/track_list.h"
#include "offline/run_measurement.h"

namespace quadrion::offline {

struct DemodOptions {
  std::string input;                  // "-": standard input
  std::string output;                 // with tracks: the first track's
  std::vector<io::TrackFile> tracks;  // cut the result into these
  // Explicit positions win over measuring and the settings file.
  std::optional<int32_t> threshold;
  std::optional<int32_t> preGain;
  std::optional<int32_t> sepLeft;
  std::optional<int32_t> sepRight;
  bool gate = true;
  std::string settingsPath;
  std::string logPath;
  bool autoMeasure = false;
  bool autoByDefault = false;  // measured because no position was given
  bool noAuto = false;         // positions not given stay 0, without a warning
  double autoSeconds = 0;      // 0: the whole file
  ChainOptions chain;
  bool sumDelayGiven = false;             // chain.sumDelay wins over the settings file
  bool diffPathGiven = false;             // so does chain.diffPath
  bool align = false;                     // measure the sum delays from the input first
  bool allowTruncated = false;            // demodulate what a truncated input holds
  std::string software = "quadrion-cli";  // names the maker in the result's tags
};

// What a run says as it goes, each a whole line: notes (a front end may hide
// them), warnings, and lines of the result (the measured settings).
enum class DemodMessage { kNote, kWarning, kResult };
using DemodMessages = std::function<void(DemodMessage kind, const std::string& line)>;

struct DemodResult {
  bool converted = false;  // the input's rate was converted to 96 kHz
  int32_t inputRate = 0;
  RunMeasurement measured;                                    // the demodulation's own halves
  BlockSettings settings;                                     // the positions used
  ChainOptions chain;                                         // the chain used
  std::optional<std::array<AlignmentEstimate, 2>> alignment;  // when measured
  double seconds = 0;     // wall time of the demodulation, to its outputs installed
  double cpuSeconds = 0;  // processor time of the process meanwhile
};

// Throws io::Error: kUsage for outputs refused before any work, kFailure,
// kCancelled once the hooks ask for it (no output is then installed). The
// hooks' stages: "threshold", "separation", "alignment" (when measuring),
// "demod".
DemodResult DemodulateFile(const DemodOptions& options, const io::RunHooks& hooks,
                           const DemodMessages& messages);

}  // namespace quadrion::offline
