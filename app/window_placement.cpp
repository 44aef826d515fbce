// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quadrion {
namespace {
constexpr int kGap = 8;       // between the two frames
constexpr int kCascade = 28;  // from one side window to the next
}  // namespace

QPoint BesidePlace(const QRect& main, const QSize& side, const QRect& screen) {
  const QRect candidates[] = {
      {QPoint(main.right() + 1 + kGap, main.top()), side},            // right
      {QPoint(main.left() - kGap - side.width(), main.top()), side},  // left
      {QPoint(main.left(), main.bottom() + 1 + kGap), side},          // below
  };
  for (const QRect& c : candidates) {
    if (screen.contains(c)) return c.topLeft();
  }
  // Nowhere whole: the right-hand place, pushed into the screen (its top left
  // first where it is larger than the screen).
  const int x =
      std::max(screen.left(), std::min(candidates[0].left(), screen.right() + 1 - side.width()));
  const int y = std::max(screen.top(), std::min(main.top(), screen.bottom() + 1 - side.height()));
  return {x, y};
}

void PlaceBeside(QWidget& side, const QWidget& main, int cascade) {
  const QScreen* screen = main.screen();
  if (screen == nullptr) return;
  // Before the side window has a frame, it is taken as the main window's is.
  const QSize frame = main.frameGeometry().size() - main.geometry().size();
  const QSize size = side.frameGeometry().size() == side.geometry().size()
                         ? side.size() + frame
                         : side.frameGeometry().size();
  const QRect from = main.frameGeometry().translated(kCascade * cascade, kCascade * cascade);
  side.move(BesidePlace(from, size, screen->availableGeometry()));
}

}  // namespace quadrion
