// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's settings file: what start-up reads from it and what Store config
// writes, in every toolkit's window. The file itself is settings/'s.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "demod/chain_options.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"

namespace quadrion {

// Everything the window keeps in the file.
struct WindowSettingsValues {
  StoredSettings stored;  // the four positions as read (the bars limit them) and the indexes
  LiveSettings live;      // device names, the server's rate, resuming
  ChainOptions chain;     // the chain's variants from the extra keys
};

class WindowSettings {
 public:
  // The file beside `executablePath` where one exists, else the user's.
  explicit WindowSettings(std::string executablePath)
      : executablePath_(std::move(executablePath)) {}
  const std::string& executablePath() const { return executablePath_; }
  // Worked out afresh for every read and write.
  std::string FileName() const;
  // Missing or bad values read as their defaults.
  WindowSettingsValues Read() const;
  // Writes the specified keys, then the live ones, then (when given, after a
  // calibration) the per-side sum delays; the other keys stay as they are.
  // Throws IniWriteError, the keys written before the failing one kept.
  void Store(const StoredSettings& stored, const LiveSettings& live,
             const std::optional<std::array<double, 2>>& sumDelays) const;

 private:
  std::string executablePath_;
};

}  // namespace quadrion
