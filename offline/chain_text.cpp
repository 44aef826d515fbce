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
  std::string band = chain.wide ? ", wide difference band" : "";
  if (chain.diffPath.eq == DiffEq::kDocumented) {
    band += ", documented difference path (transition " + Delay(chain.diffPath.transitionHz) +
            " Hz, expander reference " + Delay(chain.diffPath.referenceHz) + " Hz)";
  }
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
  return {found[0].delay.value_or(kAlignedSumDelay), found[1].delay.value_or(kAlignedSumDelay)};
}

std::string NoAlignmentNote(int side, const AlignmentEstimate& found) {
  return std::string("the ") + (side == 0 ? "left" : "right") + " side gives no alignment (" +
         AlignmentDoubtText(found.doubt) + "); it keeps " + Delay(kAlignedSumDelay);
}

std::string AlignmentSources(const std::array<AlignmentEstimate, 2>& found) {
  auto side = [](const AlignmentEstimate& e) {
    if (!e.delay)
      return Delay(kAlignedSumDelay) + " (default: " + AlignmentDoubtText(e.doubt) + ")";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f (measured)", *e.delay);
    return std::string(text);
  };
  return "left " + side(found[0]) + ", right " + side(found[1]);
}

}  // namespace quadrion::offline
