// Where a touch lands on the desktop: the controller's raw point through its
// calibration, turned by the driver-level rotation, inside the area of the
// display the controller is assigned to.
#pragma once

#include <cstdint>

#include "parameter_mirror.h"

namespace nvtmgr {

struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// A point of the panel as a fraction of the display, (0,0) its top-left
// corner and (1,1) its bottom-right one.
struct DisplayFraction {
  double u = 0.0;
  double v = 0.0;
};

// The calibration the firmware applies: the three corner points a 3-point
// run stores (slots 2, 4 and 6: top right, bottom right, bottom left), taken
// where the target screens show them, one eighth of the display in from its
// edges. Any panel mounting that is a linear map of the glass (offset,
// scale, mirror, quarter turns, skew) comes out exact. Corner points that lie
// on one line give no calibration: the raw 0..4095 span then covers the
// display.
DisplayFraction calibrated_fraction(const ParameterMirror& words, uint16_t raw_x, uint16_t raw_y);

// Rotation r (0..3): the calibrated point turned back by r quarter turns, the
// way the library turns the calibration slots for that rotation, so a panel
// calibrated under a rotation lands where it is touched.
DisplayFraction rotated(DisplayFraction point, int rotation);

// The pixel of `area` at that fraction, kept inside the area.
PixelPoint pixel_in(const PixelRect& area, DisplayFraction point);

}  // namespace nvtmgr
