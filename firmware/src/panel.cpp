/*
 * Maps a point in desktop pixels to the raw position a touch panel mounted on that display would
 * report. panel_point checks that the point lies on the display and turns its offset into 0..1
 * fractions. It then turns these by the panel's quarter-turn rotation and scales and offsets them
 * into 0..kRawMax. A point off the display or outside the raw range gives no position, only a
 * message.
 */
#include "fwemu/panel.h"

#include <cmath>
#include <cstdio>

namespace fwemu {
namespace {

// Position of a pixel along a display edge of `extent` pixels, 0..1.
double fraction(double offset, int32_t extent) { return extent > 1 ? offset / (extent - 1) : 0.0; }

// %g gives the shortest form, so 12.0 prints as "12".
std::string text_of(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

PanelHit panel_point(const PanelMount& panel, const ScreenArea& display, double x, double y) {
  const double dx = x - display.left;
  const double dy = y - display.top;
  // The last pixel on an edge is at width-1 or height-1. NaN and infinities are refused here,
  // before any arithmetic uses them.
  if (!std::isfinite(dx) || !std::isfinite(dy) || dx < 0 || dy < 0 || dx > display.width - 1 ||
      dy > display.height - 1) {
    return {std::nullopt, "point " + text_of(x) + "," + text_of(y) + " is not on display " +
                              std::to_string(panel.display)};
  }
  const double u = fraction(dx, display.width);
  const double v = fraction(dy, display.height);
  // Where the point lies along the panel's own axes once it is turned.
  double along_x = u, along_y = v;
  // Masking with 3 makes 5 act like 1. For rotation 1, u=0.25 and v=0 become along_x=0 and
  // along_y=0.75.
  switch (panel.rotation & 3) {
    case 1: along_x = v, along_y = 1.0 - u; break;
    case 2: along_x = 1.0 - u, along_y = 1.0 - v; break;
    case 3: along_x = 1.0 - v, along_y = u; break;
    default: break;
  }
  const double raw_x = std::round(panel.x_offset + panel.x_scale * kRawMax * along_x);
  const double raw_y = std::round(panel.y_offset + panel.y_scale * kRawMax * along_y);
  // A scale above 1 or a nonzero offset can carry the rounded value outside 0..kRawMax. Such
  // values are refused before the uint16_t cast.
  if (raw_x < 0 || raw_x > kRawMax || raw_y < 0 || raw_y > kRawMax) {
    return {std::nullopt, "point " + text_of(x) + "," + text_of(y) + " lies off the panel (raw " +
                              text_of(raw_x) + "," + text_of(raw_y) + ")"};
  }
  return {RawPoint{static_cast<uint16_t>(raw_x), static_cast<uint16_t>(raw_y)}, {}};
}

}  // namespace fwemu
