// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/logic/readouts.h"

namespace quadrion {
namespace {
// A pre-gain shift of n bits multiplies the input by 2^n.
constexpr double kDecibelsPerBit = 6.02;
}  // namespace

std::string PreGainText(int shift) {
  return "+" + std::to_string(static_cast<int>(shift * kDecibelsPerBit + 0.5)) + " dB";
}

std::string BarValueText(Bar bar, int value) {
  return bar == Bar::kLevgain ? PreGainText(value) : std::to_string(value);
}

std::string LampStateText(LampColour colour, bool running) {
  switch (colour) {
    case LampColour::kRed:
      return "carrier";
    case LampColour::kGreen:
      return "gate off";
    case LampColour::kButtonFace:
      break;
  }
  return running ? "no carrier" : "";
}

}  // namespace quadrion
