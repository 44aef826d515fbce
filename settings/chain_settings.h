// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keys of the settings file beyond the window's six: the opt-in variants of
// the chain, so that the values found offline (quadrion-cli demod --align,
// --wide) can be used live. The window writes the per-side delays only after
// it has calibrated them itself; without them the chain is the default one.
//
//   SumDelay=50.5        the sum path's delay on both sides, 0 to 200 samples
//   SumDelayLeft=50.47   and per side, which wins over SumDelay
//   SumDelayRight=50.52
//   Wide=1               the wide difference band (an integer; not 0 chooses it)
//   DiffEq=documented    the difference path for records cut as the format is
//                        described (specified, the playback curve, otherwise)
//   DiffTransition=800   its FM/PM transition frequency, 50 to 10000 Hz
//   ExpanderRef=2250     its expander's reference level, 10 to 20000 Hz of deviation
//
// A delay, transition or reference is a decimal number; one outside its range
// takes the nearer end, and one that is not a finite number is ignored, as a
// missing key is.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quadrion {

struct StoredChainSettings {
  std::array<std::optional<double>, 2> sumDelay;  // left, right; empty: the default
  bool wide = false;
  bool documentedDiff = false;             // DiffEq=documented
  bool diffEqStored = false;               // some DiffEq key
  std::optional<double> diffTransitionHz;  // DiffTransition
  std::optional<double> expanderRefHz;     // ExpanderRef
};

// A decimal number such as "50.5" or "-3"; empty for anything else (also NaN and infinity).
std::optional<double> ParseIniDecimal(std::string_view text);

StoredChainSettings ReadChainSettings(const std::string& settingsPath);

// Writes SumDelayLeft and SumDelayRight (to hundredths of a sample), which win
// over a SumDelay in the file. Throws IniWriteError as WriteStoredSettings does.
void WriteSumDelays(const std::string& settingsPath, const std::array<double, 2>& sumDelay);

// Writes DiffEq (documented or specified) and, for the documented path, its
// DiffTransition and ExpanderRef (to tenths of a hertz). Throws as above.
void WriteDiffPath(const std::string& settingsPath, bool documented, double transitionHz,
                   double expanderRefHz);

}  // namespace quadrion
