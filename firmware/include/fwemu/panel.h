// How a touch panel is mounted on its display: which display it covers and
// the offset, scale and rotation its raw coordinates have against the
// display's pixels. Turns a point of the desktop into the raw 12-bit
// coordinates the panel reports there, so a click on the screen can stand
// in for a finger on the glass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fwemu {

// Raw coordinates run 0..4095 on each axis, as the calibration words do.
inline constexpr int kRawMax = 4095;

struct PanelMount {
  int display = 1;        // DISPLAY<n> of the machine's layout, 1-based
  double x_offset = 0.0;  // raw units added after scaling
  double y_offset = 0.0;
  double x_scale = 1.0;   // 1: the panel's x axis spans raw 0..4095 across the display
  double y_scale = 1.0;   // negative: the axis runs the other way
  int rotation = 0;       // panel turned by rotation * 90 degrees clockwise, 0..3
  bool operator==(const PanelMount&) const = default;
};

// A display in virtual-desktop pixels.
struct ScreenArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct RawPoint {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const RawPoint&) const = default;
};

// The raw point, or why there is none (not on the display, off the panel).
struct PanelHit {
  std::optional<RawPoint> raw;
  std::string error;
};

// The display's first pixel maps to the panel's 0 and its last pixel to the
// full scale, on each panel axis; results are rounded to the nearest unit.
PanelHit panel_point(const PanelMount& panel, const ScreenArea& display, double x, double y);

}  // namespace fwemu
