// Putting a window on the screen that shows a given display, and turning
// points of that window into desktop pixels of the display and back. The
// Qt screen may not have the display's size (another platform, a scaled
// desktop): the window then stands for the whole display, scaled.
#pragma once

#include <QPointF>
#include <QSizeF>

#include "controller_display.h"

class QScreen;
class QWidget;

namespace outside {

// The Qt screen with the display's geometry; else one that contains it;
// else the index-th screen (1-based); else the primary screen.
QScreen* screen_for(const DesktopRect& display, int index);

// Places the window on that screen, covering it (or, on a screen that
// carries more than this display, covering the display).
void place_on(QWidget& window, const DesktopRect& display, int index);

// A window that covers a display: the window's rectangle stands for the
// whole display.
class DisplayMapping {
 public:
  DisplayMapping(const DesktopRect& display, QSizeF window) : display_(display), window_(window) {}

  QPointF to_window(QPointF desktop) const;
  QPointF to_desktop(QPointF window) const;
  // Window pixels per desktop pixel (1 when the screen is the display).
  double scale() const;

 private:
  DesktopRect display_;
  QSizeF window_;
};

}  // namespace outside
