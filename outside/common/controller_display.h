// Which part of the desktop a controller's panel covers, as the Touch API
// library tells it: the controller's display number (0: none set, which
// means the primary display) and the library's display table.
#pragma once

#include <optional>
#include <string>

namespace outside {

// A display in virtual-desktop pixels.
struct DesktopRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const DesktopRect&) const = default;
};

struct DisplayChoice {
  DesktopRect rect;
  int index = 0;      // 1-based place in the library's display table
  std::string name;   // DISPLAY1, ...
  bool fell_back = false;  // the number named no display: the primary one is used
};

// Display number 0 is the primary display (the one at 0,0); 1..n the n-th
// display of the library's table. A number beyond the table falls back to
// the primary display. nullopt when the library lists no display.
std::optional<DisplayChoice> display_of_number(int display_number);

// The controller's display: GetDisplayNumber on an open handle.
std::optional<DisplayChoice> display_of_controller(int handle);

}  // namespace outside
