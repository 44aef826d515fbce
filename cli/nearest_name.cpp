// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/nearest_name.h"

#include <algorithm>

namespace quadrion::cli {
namespace {

// Optimal string alignment distance.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j of b; row and column
  // 0 stand for the empty string.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbouring letters swapped count as one edit: "ab" to "ba" costs 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> NearestName(const std::string& typed,
                                       const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  size_t bestDistance = 0;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(typed, c);
    // On a tie the earlier candidate stays.
    if (!best || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // An exact match gives nothing either. Four typed letters allow one edit, five allow two, and
  // two allow none.
  if (!best || bestDistance == 0 || bestDistance > 2 || 2 * bestDistance >= typed.size()) {
    return std::nullopt;
  }
  return best;
}

}  // namespace quadrion::cli
