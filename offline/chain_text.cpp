// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/chain_text.h"

#include "offline/alignment_pass.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {
std::string Delay(double d) {
  return ShortText(d);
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
    return FixedText(*e.delay, 2);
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
    return FixedText(*e.delay, 2) + " (measured)";
  };
  return "left " + side(found[0]) + ", right " + side(found[1]);
}

}  // namespace quadrion::offline
