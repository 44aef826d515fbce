// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The valid name nearest to a mistyped one, for "did you mean ...?".
#include <optional>
#include <string>
#include <vector>

namespace quadrion::cli {

// The candidate at the smallest edit distance from `typed` (letters inserted,
// deleted, changed or two swapped), if it is close enough to be a typing slip:
// at most 2 edits, and fewer than half of the typed letters.
std::optional<std::string> NearestName(const std::string& typed,
                                       const std::vector<std::string>& candidates);

}  // namespace quadrion::cli
