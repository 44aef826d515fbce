// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/demod_given.h"

#include <string>

#include "offline/settings_source.h"

namespace quadrion::offline {

// Merges the settings file and the options into one GivenChain and warns of separations left at 0.
// The options are copied first, the file's positions then replace the default settings, and its
// chain choices fill in where the options leave room. The warnings need the file read before them,
// as it can clear sepMissing; they exclude each other, one needing noAuto and the other its
// absence. The positions given as options are written last, so they win over the file's.
GivenChain SettleGiven(const DemodOptions& given, const DemodMessages& messages) {
  GivenChain g;
  g.options = given;
  DemodOptions& o = g.options;
  BlockSettings& s = g.settings;
  // A side whose separation neither an option nor the settings file gives
  // (a file that gives no position at all has its own warning).
  std::array<bool, 2> sepMissing = {!o.sepLeft, !o.sepRight};
  if (!o.settingsPath.empty()) {
    const FileSettings file = ReadSettingsFile(o.settingsPath);
    s = file.positions;
    for (int side = 0; side < 2; ++side) {
      // Any warning from the file clears both flags, so neither separation warning below follows
      // it.
      if (file.separationStored[side] || !file.warnings.empty()) sepMissing[side] = false;
    }
    for (const std::string& n : file.notes) messages(DemodMessage::kNote, "note: " + n);
    for (const std::string& w : file.warnings) messages(DemodMessage::kWarning, "warning: " + w);
    // As the window takes them; --sum-delay wins, --align starts from them.
    for (int side = 0; side < 2; ++side) {
      // Decided side by side: a file with only the left delay sets that side and its flag, and the
      // right keeps the options' value. AlignWanted reads these flags to find which side still
      // needs measuring.
      if (file.chain.sumDelay[side] && !o.sumDelayGiven) {
        o.chain.sumDelay[side] = *file.chain.sumDelay[side];
        g.delayFromSettings = true;
        g.sideDelayFromSettings[side] = true;
      }
    }
    // The file can only switch the wide band on; without it there, the options' choice stands.
    if (file.chain.wide) o.chain.wide = true;
    if (!o.diffPathGiven) {
      ApplyStoredDiffPath(file.chain, o.chain.diffPath);
      g.diffPathFromSettings = file.chain.diffEqStored;
    }
  }
  if (o.noAuto && (sepMissing[0] || sepMissing[1])) {
    messages(DemodMessage::kWarning,
             std::string("warning: --no-auto without ") +
                 (sepMissing[0] && sepMissing[1] ? "--sep-left and --sep-right"
                  : sepMissing[0]                ? "--sep-left"
                                                 : "--sep-right") +
                 ": separation 0, front and rear alike (0 dB apart); give the positions for a "
                 "script, or leave --no-auto out to measure them");
  }
  if (!o.noAuto && !o.autoMeasure && (sepMissing[0] || sepMissing[1])) {
    const bool both = sepMissing[0] && sepMissing[1];
    messages(DemodMessage::kWarning,
             std::string("warning: separation ") +
                 (both            ? "left and right stay"
                  : sepMissing[0] ? "left stays"
                                  : "right stays") +
                 " 0 (not given" + (o.settingsPath.empty() ? "" : ", nor in the settings file") +
                 "): front and rear get the same difference signal; give " +
                 (both            ? "--sep-left and --sep-right"
                  : sepMissing[0] ? "--sep-left"
                                  : "--sep-right") +
                 ", or --auto to measure");
  }
  // Tests whether a value was given, not what it is, so a given 0 also replaces the file's number.
  if (o.threshold) s.threshold = *o.threshold;
  if (o.preGain) s.preGain = *o.preGain;
  if (o.sepLeft) s.sepL = *o.sepLeft;
  if (o.sepRight) s.sepR = *o.sepRight;
  return g;
}

}  // namespace quadrion::offline
