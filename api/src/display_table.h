// The Windows displays as the library last enumerated them: cleaned device
// names (\\.\DISPLAY1 becomes DISPLAY1) and monitor rectangles in
// virtual-desktop pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <windows.h>

#include "library_names.h"

namespace kelapi {

inline constexpr size_t kMaxDisplays = 10;

struct DisplayTable {
  uint8_t count = 0;
  std::array<NameEntry, kMaxDisplays> names{};
  std::array<RECT, kMaxDisplays> areas{};
};

// The device name without its backslashes and full stops, cut to what a
// name entry holds.
NameEntry display_name_of(std::string_view device_name);

}  // namespace kelapi
