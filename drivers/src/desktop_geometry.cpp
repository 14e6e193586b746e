/*
 * Turns the host's display layout and the library's normalised display areas into rectangles in
 * screen pixels for the pointer. Each public query first calls refresh, which rereads the layout,
 * the desktop origin and the double-click metrics only when the last read is a second old or was
 * invalidated. Queries within that second therefore share one snapshot. Every rectangle returned
 * is shifted by the desktop origin.
 */
#include "desktop_geometry.h"

#include <algorithm>
#include <cmath>

#include <windows.h>

namespace nvtmgr {
namespace {

constexpr std::chrono::seconds kHostReadInterval(1);
constexpr double kScale = 65535.0;

PixelRect shifted(PixelRect r, const kelc::ScreenOrigin& origin) {
  r.left += origin.x;
  r.top += origin.y;
  return r;
}

}  // namespace

PixelRect desktop_pixels(const DisplayArea& area, int32_t primary_width, int32_t primary_height) {
  // Rounds to the nearest pixel; for example x 32768 on a 1920-pixel primary gives
  // 32768*1920/65535 ≈ 960.01, so 960.
  const auto scale = [](int32_t value, int32_t size) { return static_cast<int32_t>(std::lround(value * size / kScale)); };
  return {scale(area.x, primary_width), scale(area.y, primary_height), scale(area.width, primary_width),
          scale(area.height, primary_height)};
}

void DesktopGeometry::refresh() {
  const auto now = std::chrono::steady_clock::now();
  if (read_at_ && now - *read_at_ < kHostReadInterval) return;
  layout_ = kelc::display_layout();
  origin_ = kelc::desktop_screen_origin();
  double_click_ = {GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK)};
  read_at_ = now;
}

DoubleClickSettings DesktopGeometry::double_click() {
  refresh();
  return double_click_;
}

PixelRect DesktopGeometry::screen() {
  refresh();
  if (layout_.empty()) return {};
  // Seeding with the first display keeps the box on real rectangles. Displays {0,0,1920,1080} and
  // {1920,0,1280,1024} give {0,0,3200,1080}.
  int32_t left = layout_[0].left, top = layout_[0].top, right = left, bottom = top;
  for (const auto& d : layout_) {
    left = std::min(left, d.left);
    top = std::min(top, d.top);
    right = std::max(right, d.left + d.width);
    bottom = std::max(bottom, d.top + d.height);
  }
  return shifted({left, top, right - left, bottom - top}, origin_);
}

PixelRect DesktopGeometry::display_area(int display) {
  refresh();
  // Display 0 or a negative number means the whole desktop.
  if (display < 1) return screen();
  const auto primary = std::ranges::find_if(layout_, [](const kelc::DisplayRect& d) { return d.primary; });
  // A sent area is used only when a primary display exists, because its size is the scale.
  if (const auto sent = settings_.display_area(display); sent && primary != layout_.end())
    return shifted(desktop_pixels(*sent, primary->width, primary->height), origin_);
  // Otherwise display n is the host's n-th layout entry; a number past the count falls back to the
  // whole desktop.
  if (static_cast<size_t>(display) <= layout_.size()) {
    const auto& d = layout_[static_cast<size_t>(display - 1)];
    return shifted({d.left, d.top, d.width, d.height}, origin_);
  }
  return screen();
}

}  // namespace nvtmgr
