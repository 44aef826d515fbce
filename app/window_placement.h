// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Side windows (the Carrier window, a transfer's analysis, the Demodulate
// dialog) open beside the main window, not at the screen's corner: to its
// right where they fit on its screen, else to its left, else below it, else
// kept within the screen as near its right as they can be.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quadrion {

// The top left of a side window's frame of `side` beside `main` on `screen`
// (all in the desktop's coordinates).
QPoint BesidePlace(const QRect& main, const QSize& side, const QRect& screen);

// Moves `side` (a window of its own, not yet shown or just shown) there; the
// `cascade`-th of several open at once a step down and to the right.
void PlaceBeside(QWidget& side, const QWidget& main, int cascade = 0);

}  // namespace quadrion
