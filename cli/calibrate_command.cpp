// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/calibrate_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "io/output_transaction.h"
#include "io/sound_io.h"
#include "io/transfer_source.h"
#include "offline/demod_model.h"
#include "offline/settings_source.h"
#include "offline/transfer_calibration.h"
#include "offline/wall_bass.h"
#include "settings/ini_file.h"
#include "settings/number_text.h"
#include "settings/settings_file.h"

namespace quadrion::cli {
namespace {

// Measures the chain's settings from a transfer in two passes, then prints and, if asked, stores
// them. RunCalibrate first picks a difference path model on the opening stretch, unless the
// options gave one, then measures the bands through the resulting chain; the report and the
// settings file both draw on that one measurement. The settings path is checked before the
// transfer is opened, so a bad one costs no work. Sides are indexed 0 for left and 1 for right
// throughout.
const char* SideName(int side) {
  return side == 0 ? "left" : "right";
}

// The model is chosen on the transfer's first minutes (a test record's bands).
constexpr int64_t kModelFrames = 180 * 96000;

// Two decimals: 50.466 becomes "50.47". SetFound formats the documented path's Hz values with it
// too, so a change here also alters the settings file.
std::string DelayText(double delay) {
  return FixedText(delay, 2);
}

// What the signal shows of inverted walls (TransferCalibration), or "".
std::string InvertedWallWarning(const TransferCalibration& f) {
  const std::string bass = CFormat(
      "the walls' bass below %.0f Hz is in opposite phase (correlation %.2f), as music's "
      "is not",
      WallBass::kBassHz, f.bassCorrelation);
  const char* after = ", which names its front and rear bands the wrong way round; give --invert ";
  const char* same = ", and the same to demod (the separation and alignment do not change)";
  // Both sides are tested before the loop below, which returns at the first side it finds and
  // would name the left wall alone.
  if (f.rearFirst[0] && f.rearFirst[1]) {
    return "warning: on both sides the first band is a rear one and a front one follows it, "
           "where test records give the front first: both walls look inverted, which names "
           "every band the wrong way round; give --invert both" +
           std::string(same) + "\n";
  }
  for (int side = 0; side < 2; ++side) {
    if (!f.rearFirst[side]) continue;
    return std::string("warning: on the ") + SideName(side) +
           " side the first band is a rear one and a front one follows it, where test records "
           "give the front first" +
           (f.wallsOpposite ? ", and " + bass : std::string()) + ": the " + SideName(side) +
           " wall looks inverted" + after + SideName(side) + same + "\n";
  }
  // Neither side starts with a rear band here: the opposite bass shows that the walls disagree,
  // but not which one is inverted.
  if (f.wallsOpposite) {
    return "warning: " + bass + ": one wall looks inverted" + after +
           "left or --invert right (the signal cannot tell which)" + same + "\n";
  }
  return "";
}

std::string Text(const TransferCalibration& f, const std::string& input,
                 const std::array<bool, 2>& invert) {
  std::string t = "calibration from " + input + "\n  bands       ";
  if (f.bands.empty()) t += " none";
  for (size_t i = 0; i < f.bands.size(); ++i) {
    // The inequality below swaps the name on an inverted wall: a front band with invert true gives
    // true != true, which is false, so it is named "rear".
    const TestBand& b = f.bands[i];
    t += CFormat("%s %s %s %.1f-%.1f s", i ? "," : "", SideName(b.side),
                 b.front != invert[b.side] ? "front" : "rear", b.start, b.end);
  }
  if (invert[0] || invert[1]) {
    t += std::string(" (named with ") +
         (invert[0] && invert[1] ? "both walls"
          : invert[0]            ? "the left wall"
                                 : "the right wall") +
         " inverted)";
  }
  t += "\n  threshold   " + std::to_string(f.threshold) + "\n";
  // The format must match the type held: "%d" for the separations, "%.2f" for balances and delays.
  // An empty value prints as "-".
  auto value = [](const auto& v, const char* format) {
    if (!v) return std::string("-");
    return CFormat(format, *v);
  };
  t += "  separation  left " + value(f.sides[0].separation, "%d") + "  right " +
       value(f.sides[1].separation, "%d") + "\n";
  // Without a separation the balance is not shown: it becomes an empty optional and prints as "-".
  auto balance = [](const SideCalibration& c) {
    return c.separation ? std::optional<double>(c.balance) : std::nullopt;
  };
  t += "  (balance    left " + value(balance(f.sides[0]), "%.2f") + "  right " +
       value(balance(f.sides[1]), "%.2f") + ", before the chain's whole steps)\n";
  t += "  alignment   left " + value(f.sides[0].delay, "%.2f") + "  right " +
       value(f.sides[1].delay, "%.2f") + " samples\n";
  for (int side = 0; side < 2; ++side) {
    // A side can have its separation and still a doubt; the note then denies it the alignment
    // alone.
    const SideCalibration& c = f.sides[side];
    if (c.doubt == CalibrationDoubt::kNone) continue;
    t += std::string("note: the ") + SideName(side) + " side gives no " +
         (c.separation ? "alignment" : "separation or alignment") + " (" +
         CalibrationDoubtText(c.doubt) +
         (c.farDelay ? ": at about " + DelayText(*c.farDelay) + " samples" : std::string()) + ")\n";
  }
  return t;
}

// A settings file that cannot be read or updated is refused before any work.
void SettingsToUpdate(const std::string& path) {
  IniFileState state;
  std::string why;
  LoadIniDocument(path, &state, &why);
  // A file that loads may still refuse writing, so this is asked separately; the reason joins
  // `why` and is refused by the same test as a load error.
  if (state == IniFileState::kRead && access(path.c_str(), W_OK) != 0 && errno == EACCES)
    why = "it is read-only";
  if (!why.empty() && state != IniFileState::kMissing)
    throw UsageError("cannot use the settings file " + path + ": " + why);
}

// What was found set in the settings file, every other line kept.
void SetFound(IniDocument& ini, const TransferCalibration& f, const ChainOptions& chain,
              bool modelFound) {
  const DiffPathModel& diffPath = chain.diffPath;
  ini.Set(kSettingsSection, "Lev30k", std::to_string(f.threshold));
  const std::array<const char*, 2> sepKeys = {"SepLight", "SepRight"};
  const std::array<const char*, 2> delayKeys = {"SumDelayLeft", "SumDelayRight"};
  // In the window's order: its own keys, then the chain's.
  for (int side = 0; side < 2; ++side) {
    // Separation and alignment are stored independently, here and in the next loop. A side that
    // lacks one is skipped, so a value already in the file for it stays.
    const SideCalibration& c = f.sides[side];
    if (c.separation) ini.Set(kSettingsSection, sepKeys[side], std::to_string(*c.separation));
  }
  for (int side = 0; side < 2; ++side) {
    const SideCalibration& c = f.sides[side];
    if (c.delay) ini.Set(kSettingsSection, delayKeys[side], DelayText(*c.delay));
  }
  // The difference path measured through, so that the window runs the same.
  if (modelFound && diffPath.eq == DiffEq::kSpecified)
    ini.Set(kSettingsSection, "DiffEq", "specified");
  if (modelFound && chain.wide) ini.Set(kSettingsSection, "Wide", "1");
  // Does not ask modelFound, so a documented path given by options is stored too, with the
  // transition and reference it was measured through; 800 Hz is written as "800.00".
  if (diffPath.eq == DiffEq::kDocumented) {
    ini.Set(kSettingsSection, "DiffEq", "documented");
    ini.Set(kSettingsSection, "DiffTransition", DelayText(diffPath.transitionHz));
    ini.Set(kSettingsSection, "ExpanderRef", DelayText(diffPath.referenceHz));
  }
}

}  // namespace

int RunCalibrate(const CalibrateOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("calibrate", out, err, o.progress, [&] {
    if (!o.settingsPath.empty()) {
      MakeUserSettingsFolder(o.settingsPath);  // as the window makes it
      CheckOutputPaths({{"--settings", o.settingsPath}}, {{"TRANSFER", o.input}});
      SettingsToUpdate(o.settingsPath);
    }
    Progress progress(o.progress, err);
    const io::RunHooks hooks = CommandHooks(&progress);
    InputFile file(o.input, false, hooks.cancelled);
    TransferSource in(file);
    // A stream cannot go back to its start for the second pass.
    if (!file.seekable()) in.KeepStart(INT64_MAX);
    // The difference path's model first, fitted on the bands (a test record
    // holds them at several levels), then the bands measured through it.
    ChainOptions chain = o.chain;
    // Stays empty when the options fix the path: no fit lines are printed then, and SetFound is
    // told that no model was found.
    std::optional<ModelChoice> model;
    if (!o.diffPathGiven) {
      // The limit is 180 * 96000 = 17,280,000 frames. A transfer of 5,760,000 frames is used
      // whole, one of 57,600,000 only up to the limit; with an unknown length the limit itself is
      // passed.
      const int64_t frames = in.lengthKnown() ? std::min(kModelFrames, in.frames()) : kModelFrames;
      // Through the wide band, as a record of either format fills 20-45 kHz.
      ChainOptions wide = o.chain;
      // Only this copy is widened; `chain` keeps the user's band unless the documented model
      // proves supported below.
      wide.wide = true;
      model = ChooseModelOnTransfer(in, {0, frames}, BlockSettings{}, wide, true, o.chain.diffPath,
                                    ModelBasis::kDefault, {true, true}, hooks);
      // Used for the measurement even when `supported` is empty; that only decides whether it is
      // stored as a model found.
      chain.diffPath = model->model;
      // A record cut as described fills 20-45 kHz: its bands, and the runs
      // that take the settings, through the wide band.
      if (model->supported == DiffEq::kDocumented) chain.wide = true;
    }
    // `chain` must stay unchanged from here on, as SetFound stores its path and band as those the
    // bands were measured through.
    const TransferCalibration f = CalibrateTransfer(in, hooks, chain);
    if (!o.invertGiven) err << InvertedWallWarning(f);
    // Printed before the failure test below, whose message sends the user to these notes.
    out << Text(f, in.path(), o.invert);
    if (model) {
      for (const std::string& line : ModelFitLines(*model)) out << line << '\n';
    }
    // One side with a separation is enough to go on. With none, a far delay on either side selects
    // the first message, because bands were then found but lined up in an unusual place.
    if (!f.sides[0].separation && !f.sides[1].separation) {
      if (f.sides[0].farDelay || f.sides[1].farDelay) {
        throw Failure(in.path() +
                      " gives no calibration: its bands line up only far from the usual sum "
                      "delay (see the notes), a chain or cartridge unlike any the bands are "
                      "looked for with; demod --sum-delay gives that delay by hand");
      }
      throw Failure(in.path() +
                    " gives no calibration: no stretch of at least 1 s with one channel alone "
                    "(a test record's band: a tone on one channel at a time)");
    }
    if (o.settingsPath.empty()) return;
    // Read again under the writers' lock: what another run or the window
    // stored meanwhile stays.
    try {
      UpdateIniFile(
          o.settingsPath,
          [&](IniDocument& ini) { SetFound(ini, f, chain, model && model->supported); },
          [&](const std::string& bytes) {
            // The new text goes to a temporary file first. The interrupt and output checks come
            // before InstallAll, so if either throws, the old settings file is still in place.
            const std::unique_ptr<TempFile> settings = PrepareTextFile(o.settingsPath, bytes);
            ThrowIfInterrupted();
            CheckStandardOutput(out);  // the calibration told before the file changes
            InstallAll({settings.get()});
            return true;
          });
    } catch (const IniWriteError& e) {
      throw Failure(e.what());
    }
    out << "settings written to " << o.settingsPath << '\n';
    // The file is already replaced at this point, so a failed output is reported with words that
    // say so.
    CheckStandardOutputAfter(out, o.settingsPath + " is");
  });
}

}  // namespace quadrion::cli
