// EnumDisplayMonitors / GetMonitorInfoA / GetSystemMetrics over the
// machine's display layout. A monitor handle names a display by its place
// in the layout.
#include <kelc/host.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "c_boundary.h"
#include "mouse_settings.h"

namespace {

// A handle is kFirstMonitor plus the display's index in the layout, so the first display is
// 0x10001 and the third is 0x10003. GetMonitorInfoA subtracts it to get the index back.
constexpr uintptr_t kFirstMonitor = 0x10001;

HMONITOR monitor_handle(size_t index) {
  return reinterpret_cast<HMONITOR>(kFirstMonitor + index);
}

RECT rect_of(const kelc::DisplayRect& d) {
  return RECT{d.left, d.top, d.left + d.width, d.top + d.height};
}

// The overlap is written to out even when it is empty. The result is true only for a positive
// width and height. Example: {0,0,100,100} and {50,50,200,200} give {50,50,100,100}.
bool intersect(const RECT& a, const RECT& b, RECT& out) {
  out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

}  // namespace

extern "C" {

KELC_HOST_API BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT lprcClip, MONITORENUMPROC lpfnEnum,
                                              LPARAM dwData) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (hdc != nullptr) {  // there are no device contexts on this host
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (lpfnEnum == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto layout = kelc::display_layout();
    for (size_t i = 0; i < layout.size(); ++i) {
      RECT area = rect_of(layout[i]);
      // area is both input and output, so a monitor outside the clip is skipped and any other gets
      // only its clipped part.
      if (lprcClip != nullptr && !intersect(area, *lprcClip, area)) continue;
      // A callback that returns FALSE stops the enumeration, yet the function still returns TRUE.
      if (!lpfnEnum(monitor_handle(i), nullptr, &area, dwData)) break;
    }
    return TRUE;
  });
}

KELC_HOST_API BOOL WINAPI GetMonitorInfoA(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    // cbSize chooses the plain or the extended structure. Any other size is rejected.
    if (lpmi == nullptr ||
        (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXA))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto value = reinterpret_cast<uintptr_t>(hMonitor);
    const auto layout = kelc::display_layout();
    // The subtraction happens only after the value is known to be at least kFirstMonitor, so it
    // cannot wrap.
    if (value < kFirstMonitor || value - kFirstMonitor >= layout.size()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    const size_t index = value - kFirstMonitor;
    lpmi->rcMonitor = rect_of(layout[index]);
    // The work area is the whole monitor rectangle.
    lpmi->rcWork = lpmi->rcMonitor;
    lpmi->dwFlags = layout[index].primary ? MONITORINFOF_PRIMARY : 0;
    if (lpmi->cbSize == sizeof(MONITORINFOEXA)) {
      auto* extended = reinterpret_cast<LPMONITORINFOEXA>(lpmi);
      std::memset(extended->szDevice, 0, sizeof extended->szDevice);
      // Device names count from one, so index 0 gives \\.\DISPLAY1. The buffer is zeroed first and
      // snprintf keeps the name null-terminated.
      std::snprintf(extended->szDevice, sizeof extended->szDevice, "\\\\.\\DISPLAY%zu",
                    index + 1);
    }
    return TRUE;
  });
}

KELC_HOST_API int WINAPI GetSystemMetrics(int nIndex) {
  return kelc::detail::guarded(0, [&]() -> int {
    switch (nIndex) {
      case SM_CXSCREEN:
      case SM_CYSCREEN: {
        const auto layout = kelc::display_layout();
        // Screen size is that of the first display marked primary. With no primary display, both
        // metrics are 0.
        auto primary = std::ranges::find_if(layout, [](const auto& d) { return d.primary; });
        if (primary == layout.end()) return 0;
        return nIndex == SM_CXSCREEN ? primary->width : primary->height;
      }
      case SM_CMONITORS:
        return static_cast<int>(kelc::display_layout().size());
      case SM_CXDOUBLECLK:
        return static_cast<int>(kelc::detail::double_click_width());
      case SM_CYDOUBLECLK:
        return static_cast<int>(kelc::detail::double_click_height());
      // Every metric not listed here returns 0.
      default:
        return 0;
    }
  });
}

}  // extern "C"
