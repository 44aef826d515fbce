// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a window shows beside the layout's controls, which keep their places:
// each scroll bar's value in words, the gauges' channel names and the lamp's
// state, with their places in the layout's pixels (96 dpi). The same for
// every toolkit; each window only draws them.
#include <array>
#include <string>

#include "app/logic/form_view.h"

namespace quadrion {

enum class ReadoutAlign { kLeft, kCentre, kRight };

struct ReadoutPlace {
  int left, top, width, height;
  ReadoutAlign align;
};

struct BarReadout {
  Bar bar;
  const char* name;    // the readout's object name
  const char* spoken;  // the bar's name for a screen reader
  ReadoutPlace place;  // right of the bar's Auto button, or of the bar
};
inline constexpr std::array<BarReadout, 4> kBarReadouts{{
    {Bar::kLev30k,
     "lev30kValue",
     "30 kHz level (carrier threshold)",
     {447, 8, 34, 17, ReadoutAlign::kRight}},
    {Bar::kLevsepL, "levsepLValue", "left separation", {447, 40, 34, 17, ReadoutAlign::kRight}},
    {Bar::kLevsepR, "levsepRValue", "right separation", {447, 72, 34, 17, ReadoutAlign::kRight}},
    {Bar::kLevgain, "levgainValue", "pre-gain", {404, 195, 44, 17, ReadoutAlign::kLeft}},
}};

// The gauges' channels, on their outer sides (levCH1 to levCH4).
struct GaugeReadout {
  const char* shortName;
  const char* spoken;
  ReadoutPlace place;
};
inline constexpr std::array<GaugeReadout, 4> kGaugeReadouts{{
    {"LF", "left front (CH1)", {3, 123, 22, 17, ReadoutAlign::kCentre}},
    {"LR", "left rear (CH2)", {3, 178, 22, 17, ReadoutAlign::kCentre}},
    {"RF", "right front (CH3)", {267, 123, 20, 17, ReadoutAlign::kCentre}},
    {"RR", "right rear (CH4)", {267, 178, 20, 17, ReadoutAlign::kCentre}},
}};

// Under the lamp.
inline constexpr ReadoutPlace kLampStatePlace{108, 172, 76, 14, ReadoutAlign::kCentre};

// A pre-gain shift of `shift` bits in decibels: "+24 dB".
std::string PreGainText(int shift);
// A bar's value as its readout shows it: the position, the pre-gain in decibels.
std::string BarValueText(Bar bar, int value);
// The lamp's state: "carrier", "gate off", "no carrier" while running, else empty.
std::string LampStateText(LampColour colour, bool running);

}  // namespace quadrion
