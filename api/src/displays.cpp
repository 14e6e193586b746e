// The Windows displays: enumerated into the display table, and each one's
// place in the normalised 0..65535 desktop told to both managers.
#include <kelapi/kelapi.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "broadcast.h"
#include "display_table.h"
#include "library_state.h"
#include "packed_input.h"

namespace kelapi {
namespace {

// Normalised positions run from 0 to 65535 across the primary display's width or height. An offset
// equal to that width maps to 65535.
constexpr int64_t kNormalisedExtent = 65535;

BOOL CALLBACK record_display(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& table = *reinterpret_cast<DisplayTable*>(data);
  // Returning TRUE keeps the enumeration going, so monitors past the tenth are skipped quietly
  // rather than ending it with an error.
  if (table.count >= kMaxDisplays) return TRUE;
  MONITORINFO plain{};
  plain.cbSize = sizeof plain;
  MONITORINFOEXA extended{};
  extended.cbSize = sizeof extended;
  // A monitor the host cannot describe is left out rather than recorded blank.
  if (!GetMonitorInfoA(monitor, &plain) || !GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&extended)))
    return TRUE;
  table.areas[table.count] = plain.rcMonitor;
  // strnlen bounds the name by the size of szDevice, so an unterminated device name cannot run
  // past the structure.
  table.names[table.count] =
      display_name_of({extended.szDevice, ::strnlen(extended.szDevice, sizeof extended.szDevice)});
  // The count advances only after both slots are written, so a skipped monitor leaves no
  // half-filled entry.
  ++table.count;
  return TRUE;
}

#ifdef LEGACY_MANAGER_INTERFACE
// The older build also runs where Windows has no multi-monitor functions
// (Windows 95, NT 4.0): there the primary screen is the one display.
bool has_multi_monitor_functions() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // If the version cannot be read, the multi-monitor path is tried. NT needs version 5 or later;
  // the other platform needs 4.10 or later.
  if (!GetVersionExA(&version)) return true;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return version.dwMajorVersion >= 5;
  return version.dwMajorVersion > 4 || (version.dwMajorVersion == 4 && version.dwMinorVersion >= 10);
}

void record_primary_screen(DisplayTable& table) {
  // The rectangle starts at (0, 0) so that primary_display finds it.
  table.areas[0] = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  table.names[0] = display_name_of("DISPLAY");
  table.count = 1;
}
#endif

bool record_displays(DisplayTable& table) {
#ifdef LEGACY_MANAGER_INTERFACE
  if (!has_multi_monitor_functions()) {
    record_primary_screen(table);
    return true;
  }
#endif
  // A null device context and clip rectangle enumerate every monitor. A FALSE result makes
  // GetExistDisplays return 0.
  return EnumDisplayMonitors(nullptr, nullptr, record_display, reinterpret_cast<LPARAM>(&table)) != FALSE;
}

// The primary display: the first one whose rectangle starts at (0, 0).
std::optional<RECT> primary_display(const DisplayTable& table) {
  // Displays are checked in enumeration order, so if two rectangles start at (0, 0) the earlier
  // one is used.
  for (size_t i = 0; i < table.count; ++i)
    if (table.areas[i].left == 0 && table.areas[i].top == 0) return table.areas[i];
  return std::nullopt;
}

// Scaled in 64 bits: a desktop wider than 32767 pixels would overflow 32.
int32_t scale(int64_t pixels, int64_t extent) {
  // For example, a display at left 1920 beside a 1920-wide primary gives 1920*65535/1920 = 65535.
  // A display to the left of the primary gives a negative value, which is sent as its 32-bit
  // pattern.
  return static_cast<int32_t>(pixels * kNormalisedExtent / extent);
}

bool send_display_areas(const Broadcast& managers, const DisplayTable& table, const RECT& primary) {
  // The primary starts at (0, 0), so its right and bottom edges are its width and height.
  const int64_t width = primary.right;
  const int64_t height = primary.bottom;
  for (const Interface interface : Broadcast::kOrder) {
    if (!managers.is_open(interface)) continue;
    for (size_t j = 0; j < table.count; ++j) {
      const RECT& area = table.areas[j];
      const auto input = PackedInput<17>{}
                             .u8(static_cast<uint8_t>(j + 1))
                             .u32(static_cast<uint32_t>(scale(area.left, width)))
                             .u32(static_cast<uint32_t>(scale(area.top, height)))
                             .u32(static_cast<uint32_t>(scale(int64_t{area.right} - area.left, width)))
                             .u32(static_cast<uint32_t>(scale(int64_t{area.bottom} - area.top, height)));
      uint8_t status = 0;
      const Reply reply = send_request(managers.handle(interface), Request::SetDisplayArea, input.bytes(),
                                       {&status, 1});
      // The first refused area ends the whole broadcast, even when an earlier manager has already
      // taken its areas.
      if (!status_ok(reply, {&status, 1})) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace kelapi

extern "C" BYTE WINAPI GetExistDisplays(void) {
  using namespace kelapi;
  DisplayTable& table = library_state().displays;
  // record_display appends at count, so without this reset a second call would add after the old
  // entries until the table is full. On a failure the table keeps whatever was recorded, though 0
  // is returned.
  table.count = 0;
  GetExistControllers();
  if (!record_displays(table)) return 0;
  // Without a display at (0, 0), or with an empty one, nothing scales.
  const auto primary = primary_display(table);
  if (!primary || primary->right <= 0 || primary->bottom <= 0) return 0;
  const Broadcast managers;
  if (!send_display_areas(managers, table, *primary)) return 0;
  return table.count;
}

extern "C" int WINAPI GetDisplayName(BYTE index, char* buffer, BYTE length) {
  using namespace kelapi;
  const DisplayTable& table = library_state().displays;
  // Indexes start at 1, so index 0 or any index beyond the current count gives 0.
  if (buffer == nullptr || index == 0 || index > table.count) return 0;
  const std::string_view name = name_in(table.names[index - 1u]);
  // length counts characters only; the terminator is written one byte further. A name of 8
  // characters with length 8 therefore writes 9 bytes.
  if (name.size() > length) return 0;
  std::memcpy(buffer, name.data(), name.size());
  buffer[name.size()] = '\0';
  return 1;
}

extern "C" int WINAPI GetDisplayArea(const char* name, RECT* area) {
  using namespace kelapi;
  if (name == nullptr || area == nullptr) return 0;
  const DisplayTable& table = library_state().displays;
  // Stored names are the cleaned forms, such as DISPLAY1. A name 20 or more characters long is cut
  // at 20 and never matches, since stored names hold at most 19.
  const std::string_view wanted{name, ::strnlen(name, kNameEntrySize)};
  for (size_t i = 0; i < table.count; ++i) {
    // The comparison is exact and case-sensitive.
    if (name_in(table.names[i]) != wanted) continue;
    *area = table.areas[i];
    return 1;
  }
  return 0;
}
