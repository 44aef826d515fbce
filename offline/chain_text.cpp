// SPDX-License-Identifier: GPL-2.0-or-later
#include "offline/chain_text.h"

#include "offline/alignment_pass.h"
#include "settings/number_text.h"

namespace quadrion::offline {
namespace {
// Turns the chain's options and the two sides' alignment estimates into report text, and picks the
// delay each side takes. Nothing is kept between calls; the estimates come as a pair, 0 left and 1
// right, so 1 - side is the other side. AlignedDelays, Fallback and AlignmentSources keep one
// order of choice (the side's own delay, the other side's, kAlignedSumDelay): change them
// together, or the reports name a delay the chain does not use.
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
  // Compares the numbers exactly, not their texts, so the slightest difference between the sides
  // gives the left and right form.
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
  std::array<double, 2> delays{};
  for (int side = 0; side < 2; ++side) {
    const std::optional<double>& own = found[side].delay;
    // Reads `found`, not `delays`, so a borrowed value is a measured one: with left empty and
    // right 50.52 both become 50.52, with both empty each takes kAlignedSumDelay.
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
  return std::string("the ") + SideName(1 - side) + " side's " + FixedText(*other, 2) +
         " (one cartridge reads both walls)";
}
}  // namespace

// The side's own delay is not looked at here, so the caller must first see that it is empty.
std::string NoAlignmentNote(int side, const std::array<AlignmentEstimate, 2>& found) {
  return std::string("the ") + SideName(side) + " side gives no alignment (" +
         AlignmentDoubtText(found[side].doubt) + "); it takes " + Fallback(side, found);
}

std::string AlignmentSources(const std::array<AlignmentEstimate, 2>& found) {
  auto side = [&](int s) {
    const AlignmentEstimate& e = found[s];
    if (!e.delay) {
      const std::optional<double>& other = found[1 - s].delay;
      // Both branches leave a parenthesis open, which the return closes after the doubt's text.
      const std::string from = other
                                   ? FixedText(*other, 2) + " (the " + SideName(1 - s) + " side's: "
                                   : Delay(kAlignedSumDelay) + " (default: ";
      return from + AlignmentDoubtText(e.doubt) + ")";
    }
    return FixedText(*e.delay, 2) + " (measured)";
  };
  return "left " + side(0) + ", right " + side(1);
}

}  // namespace quadrion::offline
