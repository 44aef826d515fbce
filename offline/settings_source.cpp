// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/settings_source.h"

#include <algorithm>

#include "io/error.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace quadrion::offline {
// UTF-16 (with or without its byte order mark) holds a zero byte in every
// ASCII character: the reader would find no key in it.
bool Utf16Text(const std::string& bytes) {
  // A mark at the start settles it; otherwise a single zero byte anywhere is enough.
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
         bytes.find('\0') != std::string::npos;
}

// Both refusals come before a key is looked up, so a returned result always stems from text the
// reader could take. Values that are only out of range never throw.
FileSettings ReadSettingsFile(const std::string& path) {
  IniFileState state;
  std::string why;
  const IniDocument ini = LoadIniDocument(path, &state, &why);
  if (state != IniFileState::kRead) {
    throw io::UsageError("cannot read the settings file " + path + ": " + why);
  }
  if (Utf16Text(ini.Bytes())) {
    throw io::UsageError("cannot read the settings file " + path +
                         ": it is UTF-16 text (or holds zero bytes); save it as UTF-8 or ASCII");
  }
  // The order matters: read() and separationStored address these keys by index.
  const std::vector<std::string_view> keys = {"Lev30k", "SepLight", "SepRight", "Pregain"};
  const std::vector<std::optional<std::string>> texts = ini.FindEach(kSettingsSection, keys);
  FileSettings f;
  auto read = [&](size_t index, int32_t top) {
    const std::string key(keys[index]);
    const std::optional<std::string>& text = texts[index];
    // A missing key and text that does not parse both give 0 without a note. Only a parsed value
    // out of range is noted: SepLight=140 becomes 100, Pregain=-1 becomes 0.
    const int32_t v = text ? ParseIniInteger(*text).value_or(0) : 0;
    const int32_t limited = std::clamp(v, 0, top);
    if (limited != v) {
      f.notes.push_back(path + ": " + key + "=" + std::to_string(v) + " is outside 0 to " +
                        std::to_string(top) + "; using " + std::to_string(limited) +
                        " as the window does");
    }
    return limited;
  };
  f.positions.threshold = read(0, 100);
  f.positions.sepL = read(1, 100);
  f.positions.sepR = read(2, 100);
  f.positions.preGain = read(3, 8);
  // Records presence, not validity: a key whose text does not parse still counts as stored.
  f.separationStored = {texts[1].has_value(), texts[2].has_value()};
  if (std::none_of(texts.begin(), texts.end(), [](const auto& t) { return t.has_value(); })) {
    f.warnings.push_back(path + " gives none of Lev30k, SepLight, SepRight and Pregain in a [" +
                         kSettingsSection + "] section; they stay 0");
  }
  // Given the path, not the document loaded above.
  f.chain = ReadChainSettings(path);
  return f;
}

// Only ever moves eq to kDocumented; a model that already has it keeps it, whatever the stored
// keys leave out.
void ApplyStoredDiffPath(const StoredChainSettings& stored, DiffPathModel& model) {
  if (stored.documentedDiff) model.eq = DiffEq::kDocumented;
  if (stored.diffTransitionHz) model.transitionHz = *stored.diffTransitionHz;
  if (stored.expanderRefHz) model.referenceHz = *stored.expanderRefHz;
}

}  // namespace quadrion::offline
