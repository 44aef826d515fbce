// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/chain_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "settings/ini_file.h"
#include "settings/number_text.h"
#include "settings/settings_file.h"

namespace quadrion {
namespace {
// Turns the optional chain keys of the settings file into a StoredChainSettings and writes them
// back. Decimal text is parsed and clamped here, so a caller gets either a value within its range
// or an empty optional. Each writer makes its Set calls inside a single UpdateIniFile, so the keys
// of one call reach the file together.
constexpr double kMaxDelay = 200.0;
constexpr std::array<const char*, 2> kSumDelayKeys = {"SumDelayLeft", "SumDelayRight"};
}  // namespace

std::optional<double> ParseIniDecimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // std::from_chars takes a leading '-' but no '+', so the plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // The whole text must be consumed: the fixed format stops at the 'e' of "1e3" and at the comma
  // of "50,5", so both are refused. "inf" and "nan" do parse, and fall to the finite test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

StoredChainSettings ReadChainSettings(const std::string& settingsPath) {
  const IniFile ini(settingsPath);
  auto number = [&](const char* key, double low, double high) -> std::optional<double> {
    const std::optional<std::string> text = ini.ReadString(kSettingsSection, key);
    if (!text) return std::nullopt;
    const std::optional<double> v = ParseIniDecimal(*text);
    if (!v) return std::nullopt;
    return std::clamp(*v, low, high);
  };
  auto delay = [&](const char* key) { return number(key, 0.0, kMaxDelay); };
  StoredChainSettings s;
  const std::optional<double> both = delay("SumDelay");
  const std::optional<double> left = delay(kSumDelayKeys[0]);
  const std::optional<double> right = delay(kSumDelayKeys[1]);
  // With SumDelay=50.5 and SumDelayRight=300, left falls back to 50.5 and right is clamped to 200.
  // A per-side value that does not parse falls back in the same way.
  s.sumDelay = {left ? left : both, right ? right : both};
  s.wide = ini.ReadInteger(kSettingsSection, "Wide", 0) != 0;
  s.diffEqStored = ini.ReadString(kSettingsSection, "DiffEq").has_value();
  std::string eq = ini.ReadString(kSettingsSection, "DiffEq", "specified");
  // std::tolower is undefined for a negative char, hence the cast to unsigned char.
  for (char& ch : eq) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  s.documentedDiff = eq == "documented";
  s.diffTransitionHz = number("DiffTransition", 50.0, 10000.0);
  s.expanderRefHz = number("ExpanderRef", 10.0, 20000.0);
  return s;
}

void WriteSumDelays(const std::string& settingsPath, const std::array<double, 2>& sumDelay) {
  UpdateIniFile(settingsPath, [&](IniDocument& doc) {
    for (int side = 0; side < 2; ++side) {
      doc.Set(kSettingsSection, kSumDelayKeys[side], FixedText(sumDelay[side], 2));
    }
  });
}

// Going back to specified rewrites DiffEq alone: DiffTransition and ExpanderRef lines already
// stored stay, and ReadChainSettings still returns them.
void WriteDiffPath(const std::string& settingsPath, bool documented, double transitionHz,
                   double expanderRefHz) {
  UpdateIniFile(settingsPath, [&](IniDocument& doc) {
    doc.Set(kSettingsSection, "DiffEq", documented ? "documented" : "specified");
    if (!documented) return;  // the playback curve has no figures of its own
    doc.Set(kSettingsSection, "DiffTransition", FixedText(transitionHz, 1));
    doc.Set(kSettingsSection, "ExpanderRef", FixedText(expanderRefHz, 1));
  });
}

}  // namespace quadrion
