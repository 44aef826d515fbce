// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The positions a run was not given, measured as the window's Auto buttons
// would pick them: the threshold first, since it decides which samples reach
// the discriminator, then the separations with it in force. The passes that
// measure are the caller's (a transfer, or a synthesised tone).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demod/demodulate_sample.h"
#include "offline/run_measurement.h"

namespace quadrion::offline {

struct GivenPositions {
  bool threshold = false;
  std::array<bool, 2> separation{};  // left, right
  // The pre-gain is chosen (offline/pre_gain.h) only when neither it nor any
  // position it changes the meaning of is given.
  bool preGain = true;
};

// A pass of the chain at some settings.
using ThresholdPass = std::function<RunMeasurement(const BlockSettings& settings)>;
struct SeparationFound {
  RunMeasurement run;
  std::array<std::optional<int32_t>, 2> separation;  // none without sum signal
  std::array<std::optional<double>, 2> balance{};    // before rounding; none: not known
  int32_t inputPeak = 0;                             // the largest |word| of the input
  std::array<bool, 2> pannedOnly{};  // one fixed ratio throughout: the balance unknown
};
using SeparationPass = std::function<SeparationFound(const BlockSettings& settings)>;

// Whether a run without a carrier keeps what it was given: its measures are
// noise (a transfer), or whether they count whatever it holds (a synthesised
// signal, which is never without one).
enum class WithoutCarrier { kKeepGiven, kTakeMeasured };

// Why a side to measure gave no separation, and what it takes instead.
enum class SeparationDoubt {
  kNone,
  kNoSum,        // no sum signal in the meter's band
  kFrontIsRear,  // next to no difference signal: front and rear the same
  kPannedOnly,   // panned material only: one fixed ratio of front to rear throughout
};
enum class SeparationFallback {
  kNone,
  kStored,     // the position it started from (a settings file's, a calibration's)
  kOtherSide,  // the other side's measurement (one cut, one cartridge)
  kNominal,    // kNominalSeparationAtZero, at the pre-gain in force
};
// A balance under this is front and rear the same, not a cut's balance (a
// record's is near 50 at pre-gain 0, and a channel alone reads it).
inline constexpr double kMinBalance = 1.0;
inline constexpr int32_t kNominalSeparationAtZero = 50;

struct MeasuredDefaults {
  BlockSettings settings;
  bool noCarrier = false;
  int64_t frames = -1;          // measured by the last pass; -1 when none ran
  bool sideWithoutSum = false;  // a side to measure gave no separation
  std::array<SeparationDoubt, 2> doubt{};
  std::array<SeparationFallback, 2> fallback{};
  bool preGainChosen = false;  // settings.preGain was chosen, not given
  int32_t largestPreGain = 0;  // what the input's peaks allow, when chosen
  // Per side: the balance at the settings' pre-gain, when measured.
  std::array<std::optional<double>, 2> balance;
};

// For a side that gave no separation: "the right side gives no separation (no
// sum signal between 300 and 800 Hz); it takes the left side's 12"; empty for
// a side that gave one.
std::string SeparationFallbackNote(int side, const MeasuredDefaults& d);

// The pre-gain a measurement chose, for the auto line ("pre-gain 2 (...), "):
// empty when not chosen or 0.
std::string PreGainText(const MeasuredDefaults& d);
// A warning for each measured side at the end of its range (a balance over 100).
std::vector<std::string> RangeWarnings(const MeasuredDefaults& d);
// What the separation left out (frames per side), as a note; empty when nothing.
std::string LeftOutNote(const std::array<int64_t, 2>& leftOut);

MeasuredDefaults MeasureDefaults(BlockSettings settings, const GivenPositions& given,
                                 const ThresholdPass& thresholdPass,
                                 const SeparationPass& separationPass,
                                 WithoutCarrier withoutCarrier = WithoutCarrier::kKeepGiven);

}  // namespace quadrion::offline
