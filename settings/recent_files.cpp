// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/recent_files.h"

#include <algorithm>
#include <stdexcept>

#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion {
namespace {

// Both public functions read the numbered keys through ListOf, which skips gaps and repeats;
// RememberRecentFile reorders that list within one file update and writes it back from File1, the
// key of index 0.
std::string Key(int i) {
  return "File" + std::to_string(i + 1);
}

std::vector<std::string> ListOf(const IniDocument& doc) {
  std::vector<std::string> files;
  for (int i = 0; i < kRecentFiles; ++i) {
    const std::optional<std::string> v = doc.Find(kRecentSection, Key(i));
    if (v && !v->empty() && std::find(files.begin(), files.end(), *v) == files.end())
      files.push_back(*v);
  }
  return files;
}

}  // namespace

std::vector<std::string> ReadRecentFiles(const std::string& settingsPath) {
  IniFileState state = IniFileState::kMissing;
  return ListOf(LoadIniDocument(settingsPath, &state));
}

void RememberRecentFile(const std::string& settingsPath, const std::string& file) {
  if (settingsPath.empty()) throw IniWriteError("there is no settings file to keep the list in");
  MakeUserSettingsFolder(settingsPath);
  UpdateIniFile(settingsPath, [&](IniDocument& doc) {
    std::vector<std::string> files = ListOf(doc);
    // Removing the name before inserting it moves a reopened file up instead of listing it twice:
    // A, B, C with B opened becomes B, A, C.
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
    files.insert(files.begin(), file);
    int at = 0;
    for (const std::string& f : files) {
      if (at == kRecentFiles) break;
      try {
        doc.Set(kRecentSection, Key(at), f);
        // Advances only after a successful Set, so the name after a refused one takes the same key
        // and no gap is left.
        ++at;
      } catch (const std::invalid_argument&) {
        // Not a name that fits a line: left out.
      }
    }
    // The places beyond the list, emptied rather than left to old names.
    for (; at < kRecentFiles; ++at) {
      // Only keys already present are blanked, so a short list adds no empty ones.
      if (doc.Find(kRecentSection, Key(at))) doc.Set(kRecentSection, Key(at), "");
    }
  });
}

}  // namespace quadrion
