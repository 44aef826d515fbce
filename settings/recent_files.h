// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's recent transfers, newest first, in a section of their own of
// the settings file ([Recent], File1 to File8), written as each is opened.
#include <string>
#include <vector>

namespace quadrion {

inline constexpr const char* kRecentSection = "Recent";
inline constexpr int kRecentFiles = 8;

// The list as stored, without empty or repeated entries.
std::vector<std::string> ReadRecentFiles(const std::string& settingsPath);
// Puts `file` at the top (once), the oldest beyond kRecentFiles dropped; a
// name that cannot stand in a line is not kept. Throws IniWriteError as
// WriteStoredSettings does, and at once for an empty path.
void RememberRecentFile(const std::string& settingsPath, const std::string& file);

}  // namespace quadrion
