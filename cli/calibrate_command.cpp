// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/calibrate_command.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli/alignment_pass.h"
#include "cli/band_calibration.h"
#include "cli/cli_error.h"
#include "cli/command_run.h"
#include "cli/half_feeder.h"
#include "cli/interrupt.h"
#include "cli/libraries.h"
#include "cli/measure_report.h"
#include "cli/progress.h"
#include "cli/run_measurement.h"
#include "cli/settings_source.h"
#include "io/output_transaction.h"
#include "io/sound_io.h"
#include "io/transfer_source.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion::cli {
namespace {

// A side whose carrier is this far below the other's has none.
constexpr double kMissingCarrierRatio = 1e-3;

struct Found {
  int32_t threshold = 0;
  std::vector<TestBand> bands;
  std::array<SideCalibration, 2> sides;
  double seconds = 0;
};

// Reads the whole transfer from its start, half by half, into `capture`.
template <typename Run>
void Pass(TransferSource& in, uint8_t* capture, Progress& progress, const char* label, Run run) {
  in.Seek(0);
  progress.Begin(label, std::max<int64_t>(in.frames(), 0));
  int64_t done = 0;
  while (const int32_t got = in.ReadCapture(capture, kHalfFrames)) {
    if (got < 0) break;
    run(got);
    done += got;
    progress.Update(done);
    ThrowIfInterrupted();
  }
  progress.End();
}

Found Calibrate(TransferSource& in, Progress& progress) {
  Found f;
  // The threshold as Auto picks it, and each side's carrier.
  RunMeasurement fast;
  std::array<double, 2> carrier{};
  {
    DemodBank bank(ChainOptions{});
    ControlPositions positions;
    HalfFeeder feeder(bank, {&positions, nullptr, nullptr});
    Pass(in, feeder.capture(), progress, "threshold", [&](int32_t got) {
      const BlockResult r = feeder.Run(got);
      fast.Add(r, got);
      for (int side = 0; side < 2; ++side)
        carrier[side] += static_cast<double>(r.sidePowerSum[side]);
    });
  }
  if (fast.frames() == 0) throw Failure(in.path() + " holds no sound frames");
  if (fast.NoCarrier()) throw Failure(NoCarrierWarning(in.path(), fast));
  f.threshold = fast.AutoThreshold();
  f.seconds = static_cast<double>(fast.frames()) / kSampleRate;

  // The chain without its sum delay, at separation 1: its outputs give each
  // side's sum and difference terms.
  DemodBank bank(AlignmentChain(ChainOptions{}));
  ControlPositions positions;
  positions.threshold = f.threshold;
  positions.sepL = 1;
  positions.sepR = 1;
  HalfFeeder feeder(bank, {&positions, nullptr, nullptr});
  BandCalibration bands(static_cast<double>(kSettleFrames) / kSampleRate);
  int64_t frames = 0;
  std::vector<double> sum, diff;
  Pass(in, feeder.capture(), progress, "bands", [&](int32_t got) {
    feeder.Run(got);
    const auto first = static_cast<int32_t>(std::max<int64_t>(kSettleFrames - frames, 0));
    for (int side = 0; side < 2 && first < got; ++side) {
      SideTerms(feeder.playback(), first, got, side, sum, diff);
      bands.Add(side, sum.data(), diff.data(), static_cast<int>(sum.size()));
    }
    frames += got;
  });
  bands.Finish();
  f.bands = bands.bands();
  for (int side = 0; side < 2; ++side) {
    if (carrier[side] < kMissingCarrierRatio * carrier[1 - side]) {
      f.sides[side].doubt = CalibrationDoubt::kNoCarrier;
    } else {
      f.sides[side] = bands.Side(side, kMaxSumDelay);
    }
  }
  return f;
}

const char* SideName(int side) {
  return side == 0 ? "left" : "right";
}

std::string Text(const Found& f, const std::string& input) {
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
std::string UpdatedSettings(IniDocument ini, const Found& f) {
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
    InputFile file(o.input);
    TransferSource in(file);
    // A stream cannot go back to its start for the second pass.
    if (!file.seekable()) in.KeepStart(INT64_MAX);
    Progress progress(o.progress, err);
    const Found f = Calibrate(in, progress);
    out << Text(f, in.path());
    if (!f.sides[0].separation && !f.sides[1].separation) {
      throw Failure(in.path() +
                    " gives no calibration: no stretch of at least 1 s with one channel alone "
                    "(a test record's band: a tone on one channel at a time)");
    }
    if (o.settingsPath.empty()) return;
    const std::unique_ptr<TempFile> settings =
        PrepareTextFile(o.settingsPath, UpdatedSettings(std::move(settingsNow), f));
    ThrowIfInterrupted();
    InstallAll({settings.get()});
    out << "settings written to " << o.settingsPath << '\n';
  });
}

}  // namespace quadrion::cli
