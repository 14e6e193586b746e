// The desktop as the pointer sees it: each display's area in screen pixels,
// from the areas the library sent (REQ_SET_DISPLAY_AREA, scaled to the
// primary display) or, for a display it did not send, the host's layout.
// Read from the host at most once a second, and again after the library
// sent new areas, so a touch does not wait for the registry or the X server.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "kelc/host.h"
#include "manager_settings.h"
#include "touch_mapping.h"

namespace nvtmgr {

// The Windows double-click settings the pointer honours.
struct DoubleClickSettings {
  uint32_t time_ms = 500;
  int32_t width = 4;
  int32_t height = 4;
};

class DesktopGeometry {
 public:
  explicit DesktopGeometry(const ManagerSettings& settings) : settings_(settings) {}

  // Display 1..n, in screen pixels; 0 or a display the desktop does not
  // have: the whole desktop.
  PixelRect display_area(int display);
  // The bounding box of every display, in screen pixels.
  PixelRect screen();
  DoubleClickSettings double_click();
  // The next call reads the host again.
  void invalidate() { read_at_.reset(); }

 private:
  void refresh();

  const ManagerSettings& settings_;
  std::vector<kelc::DisplayRect> layout_;
  kelc::ScreenOrigin origin_;
  DoubleClickSettings double_click_;
  std::optional<std::chrono::steady_clock::time_point> read_at_;
};

// The normalised area (0..65535 of the primary display's width and height)
// in desktop pixels.
PixelRect desktop_pixels(const DisplayArea& area, int32_t primary_width, int32_t primary_height);

}  // namespace nvtmgr
