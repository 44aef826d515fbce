/*
 * Formats the chain's sum delays for the tool's reports, with compact numbers and the band choice
 * in one text and two fixed decimals in the other.
 */
#include "cli/chain_text.h"

#include <cstdio>

namespace quadrion::cli {
namespace {
std::string Delay(double d) {
  char text[32];
  // %.6g drops trailing zeros, so 44.0 gives 44 and 50.5 stays 50.5.
  std::snprintf(text, sizeof text, "%.6g", d);
  return text;
}
}  // namespace

std::string SumDelayText(const ChainOptions& chain) {
  const std::string band = chain.wide ? ", wide difference band" : "";
  if (chain.sumDelay[0] == chain.sumDelay[1]) return Delay(chain.sumDelay[0]) + band;
  return "left " + Delay(chain.sumDelay[0]) + ", right " + Delay(chain.sumDelay[1]) + band;
}

std::string AlignmentLine(const std::array<double, 2>& delays) {
  char text[96];
  std::snprintf(text, sizeof text, "alignment   left %.2f  right %.2f samples", delays[0],
                delays[1]);
  return text;
}

}  // namespace quadrion::cli
