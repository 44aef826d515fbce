// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/chain_text.h"

#include <cstdio>

#include "offline/alignment_pass.h"

namespace quadrion::offline {
namespace {
std::string Delay(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", d);
  return text;
}
}  // namespace

std::string SumDelayText(const ChainOptions& chain) {
  const std::string band = chain.wide ? ", wide difference band" : "";
  if (chain.sumDelay[0] == chain.sumDelay[1]) return Delay(chain.sumDelay[0]) + band;
  return "left " + Delay(chain.sumDelay[0]) + ", right " + Delay(chain.sumDelay[1]) + band;
}

std::string AlignmentLine(const std::array<AlignmentEstimate, 2>& found) {
  auto side = [](const AlignmentEstimate& e) {
    if (!e.delay) return std::string("-");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *e.delay);
    return std::string(text);
  };
  return "alignment   left " + side(found[0]) + "  right " + side(found[1]) + " samples";
}

std::array<double, 2> AlignedDelays(const std::array<AlignmentEstimate, 2>& found) {
  std::array<double, 2> delays{};
  for (int side = 0; side < 2; ++side) {
    const std::optional<double>& own = found[side].delay;
    delays[side] = own.value_or(found[1 - side].delay.value_or(kAlignedSumDelay));
  }
  return delays;
}

namespace {
const char* SideName(int side) {
  return side == 0 ? "left" : "right";
}
// What a declined side takes, and why: the other side's measurement (both
// walls are read by one cartridge, whose response moves the alignment), else
// the chain's aligned delay.
std::string Fallback(int side, const std::array<AlignmentEstimate, 2>& found) {
  const std::optional<double>& other = found[1 - side].delay;
  if (!other) return Delay(kAlignedSumDelay);
  char text[96];
  std::snprintf(text, sizeof text, "the %s side's %.2f (one cartridge reads both walls)",
                SideName(1 - side), *other);
  return text;
}
}  // namespace

std::string NoAlignmentNote(int side, const std::array<AlignmentEstimate, 2>& found) {
  return std::string("the ") + SideName(side) + " side gives no alignment (" +
         AlignmentDoubtText(found[side].doubt) + "); it takes " + Fallback(side, found);
}

std::string AlignmentSources(const std::array<AlignmentEstimate, 2>& found) {
  auto side = [&](int s) {
    const AlignmentEstimate& e = found[s];
    if (!e.delay) {
      const std::optional<double>& other = found[1 - s].delay;
      char text[64];
      if (other) {
        std::snprintf(text, sizeof text, "%.2f (the %s side's: ", *other, SideName(1 - s));
      } else {
        std::snprintf(text, sizeof text, "%s (default: ", Delay(kAlignedSumDelay).c_str());
      }
      return std::string(text) + AlignmentDoubtText(e.doubt) + ")";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f (measured)", *e.delay);
    return std::string(text);
  };
  return "left " + side(0) + ", right " + side(1);
}

}  // namespace quadrion::offline
