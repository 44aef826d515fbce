// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The settings file: where it is, and its six keys.
#include <array>
#include <cstdint>
#include <string>

namespace quadrion {

// The executable's path with the extension of its file name replaced by ".ini"
// (from the last dot of the file name on; a dot in a folder does not count),
// or ".ini" appended to a name without a dot.
std::string SettingsFileName(const std::string& executablePath);

// $XDG_CONFIG_HOME/quadrion/quadrion.ini, with ~/.config when that variable is
// unset or not an absolute path; empty when there is no home folder either.
std::string UserSettingsFile();

// Where the window reads and stores its settings: the file beside the
// executable when it exists, so that a portable copy keeps its settings with
// it; otherwise the user's file, whoever the user is (root can write into
// /usr/bin, and a file made there would be every user's). Empty when neither
// exists and there is no user's folder.
std::string SettingsFilePath(const std::string& executablePath);

inline constexpr const char* kSettingsSection = "Setting";

// The keys in the order in which they are read and written.
enum class SettingKey { kLev30k, kSepLight, kSepRight, kPregain, kRecDevNum, kPlayDevNum };
inline constexpr std::array<const char*, 6> kSettingKeyNames = {
    "Lev30k", "SepLight", "SepRight", "Pregain", "RecDevNum", "PlayDevNum"};

// The six values as stored, without any range applied (a missing or bad value is 0).
struct StoredSettings {
  int32_t lev30k = 0;
  int32_t sepLight = 0;
  int32_t sepRight = 0;
  int32_t pregain = 0;
  int32_t recDevNum = 0;
  int32_t playDevNum = 0;
};

// Makes the folders of the user's settings file (mode 0700) when
// `settingsPath` is that file and they are missing; nothing for another path.
void MakeUserSettingsFolder(const std::string& settingsPath);

StoredSettings ReadStoredSettings(const std::string& settingsPath);
// Writes the six keys in their order, in one replacement of the file; throws
// IniWriteError when it cannot be written (the file stays as it was), and at
// once for an empty path. The user's file gets its folders made (mode 0700) when they are
// missing; no other path does.
void WriteStoredSettings(const std::string& settingsPath, const StoredSettings& settings);

}  // namespace quadrion
