// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The colours of the window's plots, from the widget's palette, so that a
// dark desktop theme gives dark plots: the background and text of a text
// field, a grid between them, and each side's colour (left blue, right red),
// lighter on a dark background.
#include <QColor>
#include <QPalette>
#include <array>

namespace quadrion {

struct PlotColours {
  QColor background, text, grid;
  std::array<QColor, 2> side;  // 0 left, 1 right
};

inline QColor Blend(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

inline PlotColours PlotColoursOf(const QPalette& palette) {
  PlotColours c;
  c.background = palette.color(QPalette::Base);
  c.text = palette.color(QPalette::Text);
  c.grid = Blend(c.background, c.text, 0.18);
  const bool dark = c.background.lightness() < 128;
  c.side = dark ? std::array<QColor, 2>{QColor(0x6c, 0xb4, 0xff), QColor(0xff, 0x70, 0x6e)}
                : std::array<QColor, 2>{QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28)};
  return c;
}

}  // namespace quadrion
