// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/live_settings.h"

#include <stdexcept>

#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion {

LiveSettings ReadLiveSettings(const std::string& settingsPath) {
  const IniFile ini(settingsPath);
  LiveSettings s;
  s.recDevName = ini.ReadString(kSettingsSection, kRecDevNameKey, "");
  s.playDevName = ini.ReadString(kSettingsSection, kPlayDevNameKey, "");
  s.askServerRate = ini.ReadInteger(kSettingsSection, kServerRateKey, 1) != 0;
  s.resumeAfterServerLoss = ini.ReadInteger(kSettingsSection, kResumeKey, 0) != 0;
  return s;
}

void WriteLiveSettings(const std::string& settingsPath, const LiveSettings& s) {
  UpdateIniFile(settingsPath, [&](IniDocument& doc) {
    for (const auto& [key, name] :
         {std::pair{kRecDevNameKey, &s.recDevName}, std::pair{kPlayDevNameKey, &s.playDevName}}) {
      try {
        doc.Set(kSettingsSection, key, *name);
      } catch (const std::invalid_argument&) {
        // Not a name that fits a line: the index alone keeps the choice.
      }
    }
    doc.Set(kSettingsSection, kServerRateKey, s.askServerRate ? "1" : "0");
    // Off unless asked for: a file that never asked keeps its keys as they were.
    if (s.resumeAfterServerLoss || doc.Find(kSettingsSection, kResumeKey)) {
      doc.Set(kSettingsSection, kResumeKey, s.resumeAfterServerLoss ? "1" : "0");
    }
  });
}

}  // namespace quadrion
