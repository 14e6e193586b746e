// Double-click speed and area are Windows' own mouse settings, saved to the
// user's profile; the handle is ignored and no controller is asked.
#include <kelapi/kelapi.h>

namespace {

constexpr BYTE kMaxSpeed = 10;
constexpr UINT kSpeedUnitMs = 100;
constexpr BYTE kMaxArea = 6;
constexpr UINT kAreaUnitPixels = 10;

bool save_mouse_setting(UINT action, UINT value) {
  return SystemParametersInfoA(action, value, nullptr, SPIF_UPDATEINIFILE) != FALSE;
}

}  // namespace

extern "C" int WINAPI SetDoubleClickSpeed(int, BYTE speed) {
  if (speed == 0 || speed > kMaxSpeed) return 0;
  return save_mouse_setting(SPI_SETDOUBLECLICKTIME, speed * kSpeedUnitMs) ? 1 : 0;
}

extern "C" int WINAPI GetDoubleClickSpeed(int) { return static_cast<int>(GetDoubleClickTime() / kSpeedUnitMs); }

extern "C" int WINAPI SetDoubleClickArea(int, BYTE area) {
  if (area == 0 || area > kMaxArea) return 0;
  const UINT pixels = area * kAreaUnitPixels;
  return save_mouse_setting(SPI_SETDOUBLECLKWIDTH, pixels) && save_mouse_setting(SPI_SETDOUBLECLKHEIGHT, pixels)
             ? 1
             : 0;
}

extern "C" int WINAPI GetDoubleClickArea(int) {
  const auto width = static_cast<UINT>(GetSystemMetrics(SM_CXDOUBLECLK));
  const auto height = static_cast<UINT>(GetSystemMetrics(SM_CYDOUBLECLK));
  return static_cast<int>((width + height) / 2 / kAreaUnitPixels);
}
