/*
 * Finds the Qt screen that shows a library display, places a window on it, and converts points
 * between window and desktop pixels with one linear scale per axis.
 */
#include "screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace outside {

QScreen* screen_for(const DesktopRect& display, int index) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QRect wanted(display.left, display.top, display.width, display.height);
  for (QScreen* s : screens)
    if (s->geometry() == wanted) return s;
  for (QScreen* s : screens)
    if (s->geometry().contains(wanted)) return s;
  // The index is 1-based: index 2 takes the second Qt screen.
  if (index >= 1 && index <= screens.size()) return screens.at(index - 1);
  return QGuiApplication::primaryScreen();
}

void place_on(QWidget& window, const DesktopRect& display, int index) {
  QScreen* screen = screen_for(display, index);
  // With no screen found the window is left where it is.
  if (screen == nullptr) return;
  window.setScreen(screen);
  // One screen may carry several displays (a wide X screen): the window
  // then covers just this one, so its targets stand where the panel is.
  const QRect wanted(display.left, display.top, display.width, display.height);
  window.setGeometry(screen->geometry().contains(wanted) ? wanted : screen->geometry());
}

QPointF DisplayMapping::to_window(QPointF desktop) const {
  // A display of zero size maps every point to 0,0 rather than dividing by zero.
  if (display_.width <= 0 || display_.height <= 0) return {};
  // For display 1920,0 of 1920 by 1080 and a window of 960 by 540, desktop point 2880,540 becomes
  // window point 480,270.
  return {(desktop.x() - display_.left) * window_.width() / display_.width,
          (desktop.y() - display_.top) * window_.height() / display_.height};
}

QPointF DisplayMapping::to_desktop(QPointF window) const {
  // An empty window maps every point to 0,0.
  if (window_.width() <= 0 || window_.height() <= 0) return {};
  return {display_.left + window.x() * display_.width / window_.width(),
          display_.top + window.y() * display_.height / window_.height()};
}

double DisplayMapping::scale() const {
  if (display_.width <= 0 || display_.height <= 0) return 1.0;
  // The smaller of the two axis ratios: a 960 by 540 window over a 1920 by 1080 display gives 0.5.
  return std::min(window_.width() / display_.width, window_.height() / display_.height);
}

}  // namespace outside
