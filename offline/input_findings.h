// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What reading a transfer found, in the words demod's summary and analyze's
// report both use.
#include <string>
#include <vector>

#include "io/input_findings.h"

namespace quadrion::offline {

// A phrase for each finding, none for a plain input.
std::vector<std::string> InputFindingTexts(const io::InputFindings& findings);

}  // namespace quadrion::offline
