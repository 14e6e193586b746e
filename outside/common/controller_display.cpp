/*
 * Builds the list of displays the Touch API library reports, each with its desktop rectangle, and
 * maps a display number to one of them. A number that matches no listed display falls back to the
 * display at 0,0, or to the first listed one when none sits there.
 */
#include "controller_display.h"

#include <kelapi/binding.h>

#include <array>
#include <vector>

namespace outside {
namespace {

// Room for the longest name GetDisplayName hands out, and its terminator.
constexpr BYTE kNameLength = 19;

std::vector<DisplayChoice> listed_displays() {
  std::vector<DisplayChoice> displays;
  const int count = kelapi::bound::GetExistDisplays();
  for (int index = 1; index <= count; ++index) {
    std::array<char, kNameLength + 1> name{};
    // An entry whose name or area cannot be read is left out.
    if (kelapi::bound::GetDisplayName(static_cast<BYTE>(index), name.data(), kNameLength) != 1) continue;
    RECT area{};
    if (kelapi::bound::GetDisplayArea(name.data(), &area) != 1) continue;
    DisplayChoice d;
    // Width and height are the RECT's differences: an area from 1920,0 to 3840,1080 becomes 1920,0
    // with size 1920 by 1080.
    d.rect = {static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right - area.left),
              static_cast<int>(area.bottom - area.top)};
    d.index = index;
    d.name = name.data();
    // Displays of zero or negative size are dropped.
    if (d.rect.width > 0 && d.rect.height > 0) displays.push_back(std::move(d));
  }
  return displays;
}

}  // namespace

std::optional<DisplayChoice> display_of_number(int display_number) {
  const std::vector<DisplayChoice> displays = listed_displays();
  if (displays.empty()) return std::nullopt;
  for (const DisplayChoice& d : displays)
    if (display_number > 0 && d.index == display_number) return d;
  const DisplayChoice* primary = &displays.front();
  for (const DisplayChoice& d : displays)
    if (d.rect.left == 0 && d.rect.top == 0) {
      primary = &d;
      break;
    }
  DisplayChoice chosen = *primary;
  // False only for 0, which means no display was set; any other number that reaches here named no
  // listed display.
  chosen.fell_back = display_number != 0;
  return chosen;
}

std::optional<DisplayChoice> display_of_controller(int handle) {
  return display_of_number(kelapi::bound::GetDisplayNumber(handle));
}

}  // namespace outside
