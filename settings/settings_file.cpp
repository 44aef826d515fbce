// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/ini_file.h"

namespace quadrion {
namespace {

void MakeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    // An existing folder stays as it is; any other failure shows when the file is written.
#ifdef _WIN32
    _wmkdir(partial.c_str());
#else
    mkdir(partial.c_str(), 0700);
#endif
  }
}

}  // namespace

std::string SettingsFileName(const std::string& executablePath) {
  const size_t slash = executablePath.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = executablePath.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return executablePath + ".ini";
  return executablePath.substr(0, dot) + ".ini";
}

std::string UserSettingsFile() {
#ifdef _WIN32
  // Where Windows keeps a user's settings: %APPDATA%\Quadrion.
  const wchar_t* appData = _wgetenv(L"APPDATA");
  if (appData == nullptr || appData[0] == L'\0') return {};
  return Utf8(appData) + "\\Quadrion\\quadrion.ini";
#else
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else if (home && home[0] == '/') {
    config = std::string(home) + "/.config";
  } else {
    return {};
  }
  return config + "/quadrion/quadrion.ini";
#endif
}

std::string SettingsFilePath(const std::string& executablePath) {
  const std::string beside = SettingsFileName(executablePath);
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return UserSettingsFile();
}

void MakeUserSettingsFolder(const std::string& settingsPath) {
  const std::string user = UserSettingsFile();
  if (user.empty() || std::filesystem::path(settingsPath).lexically_normal() !=
                          std::filesystem::path(user).lexically_normal()) {
    return;
  }
  MakeFolders(std::filesystem::path(user).parent_path());
}

StoredSettings ReadStoredSettings(const std::string& settingsPath) {
  // One read of the file and one pass over it for all six keys.
  IniFileState state;
  const IniDocument doc = LoadIniDocument(settingsPath, &state);
  const std::vector<std::optional<std::string>> texts =
      doc.FindEach(kSettingsSection,
                   std::vector<std::string_view>(kSettingKeyNames.begin(), kSettingKeyNames.end()));
  auto read = [&](SettingKey k) {
    const std::optional<std::string>& text = texts[static_cast<size_t>(k)];
    return text ? ParseIniInteger(*text).value_or(0) : 0;
  };
  StoredSettings s;
  s.lev30k = read(SettingKey::kLev30k);
  s.sepLight = read(SettingKey::kSepLight);
  s.sepRight = read(SettingKey::kSepRight);
  s.pregain = read(SettingKey::kPregain);
  s.recDevNum = read(SettingKey::kRecDevNum);
  s.playDevNum = read(SettingKey::kPlayDevNum);
  return s;
}

void WriteStoredSettings(const std::string& settingsPath, const StoredSettings& s) {
  if (settingsPath.empty()) {
    throw IniWriteError(
#ifdef _WIN32
        "No folder for the settings file: APPDATA names none.");
#else
        "No folder for the settings file: neither XDG_CONFIG_HOME nor HOME names one.");
#endif
  }
  MakeUserSettingsFolder(settingsPath);
  const std::array<int32_t, 6> values = {s.lev30k,  s.sepLight,  s.sepRight,
                                         s.pregain, s.recDevNum, s.playDevNum};
  UpdateIniFile(settingsPath, [&](IniDocument& doc) {
    for (size_t i = 0; i < values.size(); ++i) {
      doc.Set(kSettingsSection, kSettingKeyNames[i], std::to_string(values[i]));
    }
  });
}

}  // namespace quadrion
