// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/calibrate_command.h"

#include <algorithm>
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
#include "offline/settings_source.h"
#include "offline/transfer_calibration.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion::cli {
namespace {

const char* SideName(int side) {
  return side == 0 ? "left" : "right";
}

std::string Text(const TransferCalibration& f, const std::string& input) {
  std::string t = "calibration from " + input + "\n  bands       ";
  char part[160];
  if (f.bands.empty()) t += " none";
  for (size_t i = 0; i < f.bands.size(); ++i) {
    const TestBand& b = f.bands[i];
    std::snprintf(part, sizeof part, "%s %s %s %.1f-%.1f s", i ? "," : "", SideName(b.side),
                  b.front ? "front" : "rear", b.start, b.end);
    t += part;
  }
  t += "\n";
  std::snprintf(part, sizeof part, "  threshold   %d\n", f.threshold);
  t += part;
  auto value = [](const auto& v, const char* format) {
    if (!v) return std::string("-");
    char s[32];
    std::snprintf(s, sizeof s, format, *v);
    return std::string(s);
  };
  t += "  separation  left " + value(f.sides[0].separation, "%d") + "  right " +
       value(f.sides[1].separation, "%d") + "\n";
  auto balance = [](const SideCalibration& c) {
    return c.separation ? std::optional<double>(c.balance) : std::nullopt;
  };
  t += "  (balance    left " + value(balance(f.sides[0]), "%.2f") + "  right " +
       value(balance(f.sides[1]), "%.2f") + ", before the chain's whole steps)\n";
  t += "  alignment   left " + value(f.sides[0].delay, "%.2f") + "  right " +
       value(f.sides[1].delay, "%.2f") + " samples\n";
  for (int side = 0; side < 2; ++side) {
    const SideCalibration& c = f.sides[side];
    if (c.doubt == CalibrationDoubt::kNone) continue;
    t += std::string("note: the ") + SideName(side) + " side gives no " +
         (c.separation ? "alignment" : "separation or alignment") + " (" +
         CalibrationDoubtText(c.doubt) + ")\n";
  }
  return t;
}

std::string DelayText(double delay) {
  char s[32];
  std::snprintf(s, sizeof s, "%.2f", delay);
  return s;
}

// The settings file as it stands (empty when missing), refused before any work
// when it cannot be read or updated.
IniDocument SettingsToUpdate(const std::string& path) {
  IniFileState state;
  IniDocument ini = LoadIniDocument(path, &state);
  if (state == IniFileState::kUnreadable) throw Failure("cannot read the settings file " + path);
  if (Utf16Text(ini.Bytes())) {
    throw UsageError("the settings file " + path +
                     " is UTF-16 text (or holds zero bytes); save it as UTF-8 or ASCII");
  }
  return ini;
}

// The settings file with what was found set in it, every other line kept.
std::string UpdatedSettings(IniDocument ini, const TransferCalibration& f,
                            const DiffPathModel& diffPath) {
  ini.Set(kSettingsSection, "Lev30k", std::to_string(f.threshold));
  const std::array<const char*, 2> sepKeys = {"SepLight", "SepRight"};
  const std::array<const char*, 2> delayKeys = {"SumDelayLeft", "SumDelayRight"};
  // In the window's order: its own keys, then the chain's.
  for (int side = 0; side < 2; ++side) {
    const SideCalibration& c = f.sides[side];
    if (c.separation) ini.Set(kSettingsSection, sepKeys[side], std::to_string(*c.separation));
  }
  for (int side = 0; side < 2; ++side) {
    const SideCalibration& c = f.sides[side];
    if (c.delay) ini.Set(kSettingsSection, delayKeys[side], DelayText(*c.delay));
  }
  // The difference path measured through, so that the window runs the same.
  if (diffPath.eq == DiffEq::kDocumented) {
    ini.Set(kSettingsSection, "DiffEq", "documented");
    ini.Set(kSettingsSection, "DiffTransition", DelayText(diffPath.transitionHz));
    ini.Set(kSettingsSection, "ExpanderRef", DelayText(diffPath.referenceHz));
  }
  return ini.Bytes();
}

}  // namespace

int RunCalibrate(const CalibrateOptions& o, std::ostream& out, std::ostream& err) {
  return RunCommand("calibrate", out, err, o.progress, [&] {
    IniDocument settingsNow;
    if (!o.settingsPath.empty()) {
      CheckOutputPaths({{"--settings", o.settingsPath}}, {{"TRANSFER", o.input}});
      settingsNow = SettingsToUpdate(o.settingsPath);
    }
    Progress progress(o.progress, err);
    const io::RunHooks hooks = CommandHooks(&progress);
    InputFile file(o.input, false, hooks.cancelled);
    TransferSource in(file);
    // A stream cannot go back to its start for the second pass.
    if (!file.seekable()) in.KeepStart(INT64_MAX);
    const TransferCalibration f = CalibrateTransfer(in, hooks, o.chain);
    out << Text(f, in.path());
    if (!f.sides[0].separation && !f.sides[1].separation) {
      throw Failure(in.path() +
                    " gives no calibration: no stretch of at least 1 s with one channel alone "
                    "(a test record's band: a tone on one channel at a time)");
    }
    if (o.settingsPath.empty()) return;
    const std::unique_ptr<TempFile> settings = PrepareTextFile(
        o.settingsPath, UpdatedSettings(std::move(settingsNow), f, o.chain.diffPath));
    ThrowIfInterrupted();
    InstallAll({settings.get()});
    out << "settings written to " << o.settingsPath << '\n';
  });
}

}  // namespace quadrion::cli
