/*
 * Turns a stored settings file into the four BlockSettings positions. All four keys are looked up
 * in one call, then each text is parsed and limited to its control's range, with a note for the
 * caller when limiting changed it. An unreadable file throws before any lookup.
 */
#include "cli/settings_source.h"

#include <algorithm>

#include "cli/cli_error.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion::cli {

BlockSettings ReadSettingsFile(const std::string& path, std::vector<std::string>& notes) {
  IniFileState state;
  const IniDocument ini = LoadIniDocument(path, &state);
  if (state != IniFileState::kRead) {
    throw UsageError("cannot read the settings file " + path +
                     (state == IniFileState::kMissing ? ": no such file" : ""));
  }
  const std::vector<std::string_view> keys = {"Lev30k", "SepLight", "SepRight", "Pregain"};
  const std::vector<std::optional<std::string>> texts = ini.FindEach(kSettingsSection, keys);
  auto read = [&](size_t index, int32_t top) {
    const std::string key(keys[index]);
    const std::optional<std::string>& text = texts[index];
    // An absent key and a text that is no integer both become 0, without a note.
    const int32_t v = text ? ParseIniInteger(*text).value_or(0) : 0;
    const int32_t limited = std::clamp(v, 0, top);
    if (limited != v) {
      // A stored Pregain of 12 is returned as 8 with a note.
      notes.push_back(path + ": " + key + "=" + std::to_string(v) + " is outside 0 to " +
                      std::to_string(top) + "; using " + std::to_string(limited) +
                      " as the window does");
    }
    return limited;
  };
  BlockSettings s;
  s.threshold = read(0, 100);
  s.sepL = read(1, 100);
  s.sepR = read(2, 100);
  s.preGain = read(3, 8);
  return s;
}

}  // namespace quadrion::cli
