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
#include "demod/half_decoder.h"
#include "io/input_findings.h"
#include "io/run_hooks.h"
#include "io/track_list.h"
#include "offline/dropout_watch.h"
#include "offline/input_conditioning.h"
#include "offline/run_measurement.h"
#include "offline/transfer_checks.h"

namespace quadrion::offline {

// The positions of a side without a carrier (a stereo record, or no carrier
// found): twice the nominal balance, so that each output carries its side's sum
// at the level a channel alone has on a record balanced at the nominal position.
inline constexpr int32_t kStereoSumSeparation = 24;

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
  bool sumDelayGiven = false;   // chain.sumDelay wins over the settings file
  bool diffPathGiven = false;   // so does chain.diffPath
  bool align = false;           // measure the sum delays from the input first
  bool allowTruncated = false;  // demodulate what a truncated input holds
  // How the transfer was made, as given; what is not given is looked for on
  // the input (unless noAuto), a half-speed transfer applied when sure.
  InputConditioning conditioning;
  bool speedGiven = false, eqGiven = false, pickupGiven = false, invertGiven = false;
  bool concealDropouts = false;
  bool bandGiven = false;  // --wide or --narrow: no choice of the band on the input           //
                           // fade the difference to zero across each drop-out
  std::string software = "quadrion-cli";        // names the maker in the result's tags
  SideThreads sideThreads = SideThreads::kTwo;  // the chain's threads (the same bytes either way)
  bool sideBySide = false;  // other runs share the process: its processor time is not this run's
};

// What a run says as it goes, each a whole line: notes (a front end may hide
// them), warnings, and lines of the result (the measured settings).
enum class DemodMessage { kNote, kWarning, kResult };
using DemodMessages = std::function<void(DemodMessage kind, const std::string& line)>;

struct DemodResult {
  bool converted = false;  // the input's rate was converted to 96 kHz
  int32_t inputRate = 0;
  io::InputFindings findings;                                 // what reading the input found
  RunMeasurement measured;                                    // the demodulation's own halves
  BlockSettings settings;                                     // the positions used
  ChainOptions chain;                                         // the chain used
  std::optional<std::array<AlignmentEstimate, 2>> alignment;  // when measured
  InputConditioning conditioning;                             // the conditioning used
  bool speedDetected = false;                                 // half speed found on the input
  bool bandLooked = false;               // the band chosen on the input's noise
  bool wideChosen = false;               // and it was the wide one
  std::optional<TransferChecks> checks;  // when looked for
  int64_t conditioningClipped = 0;       // input samples saturated by the conditioning's curves
  // Output words held at full scale, in the gauges' order (LF, LR, RF, RR).
  std::array<int64_t, 4> clipped{};
  bool stereoSum = false;  // no carrier: every output its side's sum
  std::vector<DropoutSpan> dropouts;
  bool concealed = false;  // the drop-outs' difference faded
  double seconds = 0;      // wall time of the demodulation, to its outputs installed
  double cpuSeconds = 0;   // processor time of the process meanwhile (0 side by side)
};

// Throws io::Error: kUsage for outputs refused before any work, kFailure,
// kCancelled once the hooks ask for it (no output is then installed). The
// hooks' stages: "threshold", "separation", "alignment" (when measuring),
// "demod".
DemodResult DemodulateFile(const DemodOptions& options, const io::RunHooks& hooks,
                           const DemodMessages& messages);

}  // namespace quadrion::offline
