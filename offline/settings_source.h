// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <array>
#include <string>
#include <vector>

#include "demod/demod_bank.h"
#include "demod/demodulate_sample.h"
#include "settings/chain_settings.h"

namespace quadrion::offline {

struct FileSettings {
  BlockSettings positions;
  StoredChainSettings chain;               // SumDelay, SumDelayLeft, SumDelayRight, Wide
  std::vector<std::string> notes;          // values limited to a control's range
  std::vector<std::string> warnings;       // a file that gives none of the positions
  std::array<bool, 2> separationStored{};  // SepLight, SepRight present
};

// The positions stored by the window's "Store config" (section "Setting") and
// the chain keys the window reads beside them. Values beyond a control's range
// are limited as its scroll bar limits them; a note says so. A file that
// cannot be read, or is UTF-16 text, is a usage error.
FileSettings ReadSettingsFile(const std::string& path);

// The difference path's model as the stored keys give it (DiffEq,
// DiffTransition, ExpanderRef) over `model`: what they leave out keeps its
// value in it.
void ApplyStoredDiffPath(const StoredChainSettings& stored, DiffPathModel& model);

// Text that the settings reader cannot take: UTF-16, or holding zero bytes.
bool Utf16Text(const std::string& bytes);

}  // namespace quadrion::offline
