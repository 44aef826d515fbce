// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keys of the settings file beyond the six of the operating point, for live
// use on a desktop: the chosen devices by name (their list places shift when a
// device comes or goes) and whether to ask a sound server for the stream's
// rate. They sit in the same section; readers that know only the six ignore them.
#include <cstdint>
#include <string>

namespace quadrion {

inline constexpr const char* kRecDevNameKey = "RecDevName";
inline constexpr const char* kPlayDevNameKey = "PlayDevName";
inline constexpr const char* kServerRateKey = "AskServerFor96k";
// Opt-in: a stream whose sound server went away waits for it to come back
// and resumes, instead of stopping for good.
inline constexpr const char* kResumeKey = "ResumeAfterServerLoss";
// What closing the window does with changed settings: 1 stores them, 0 drops
// them; missing, the window asks once and writes the answer here.
inline constexpr const char* kKeepAtExitKey = "KeepAtExit";

struct LiveSettings {
  std::string recDevName;  // empty: none saved, the index decides
  std::string playDevName;
  bool askServerRate = true;           // any value but 0 is on
  bool resumeAfterServerLoss = false;  // any value but 0 is on; written only when on
};

LiveSettings ReadLiveSettings(const std::string& settingsPath);
// Written after the six keys by the same Store config; a name that cannot
// stand in the file (a line break in it) is not written. Throws IniWriteError
// as WriteStoredSettings does.
void WriteLiveSettings(const std::string& settingsPath, const LiveSettings& settings);

}  // namespace quadrion
