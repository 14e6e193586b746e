// The panel's display comes from the host's display layout, the same one the
// programs see through EnumDisplayMonitors.
#include "fwemu/controller.h"

#include <kelc/host.h>

namespace fwemu {

DisplayLookup machine_displays() {
  return [](int display) -> std::optional<ScreenArea> {
    const auto layout = kelc::display_layout();
    if (display < 1 || static_cast<size_t>(display) > layout.size()) return std::nullopt;
    const kelc::DisplayRect& d = layout[static_cast<size_t>(display) - 1];
    return ScreenArea{d.left, d.top, d.width, d.height};
  };
}

}  // namespace fwemu
