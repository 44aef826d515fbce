// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/window_settings.h"

#include "offline/settings_source.h"
#include "settings/chain_settings.h"

namespace quadrion {

// Gathers the window's values by passing one path to three readers, and saves them through writers
// given one path likewise; of the chain's variants only the sum delays are written back.
std::string WindowSettings::FileName() const {
  return SettingsFilePath(executablePath_);
}

WindowSettingsValues WindowSettings::Read() const {
  const std::string file = FileName();
  WindowSettingsValues v;
  v.stored = ReadStoredSettings(file);
  v.live = ReadLiveSettings(file);
  // The extra keys for the chain's variants; without them, the default chain.
  const StoredChainSettings c = ReadChainSettings(file);
  // The sides are independent: with only sumDelay[1] stored, side 0 keeps its ChainOptions
  // default.
  for (size_t side = 0; side < 2; ++side) {
    if (c.sumDelay[side]) v.chain.sumDelay[side] = *c.sumDelay[side];
  }
  v.chain.wide = c.wide;
  offline::ApplyStoredDiffPath(c, v.chain.diffPath);
  return v;
}

void WindowSettings::Store(const StoredSettings& stored, const LiveSettings& live,
                           const std::optional<std::array<double, 2>>& sumDelays) const {
  // Resolved once, so that the writes below cannot be split between two files.
  const std::string file = FileName();
  WriteStoredSettings(file, stored);
  WriteLiveSettings(file, live);
  if (sumDelays) WriteSumDelays(file, *sumDelays);
}

}  // namespace quadrion
