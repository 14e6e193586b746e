// Touching an emulated controller's panel from the screen: a tap at a point
// of the desktop goes to the controller's control socket
// (run/emu/<NAME>.ctl), and the panel mounted on its display reports the raw
// point it has there. Lets a user without touch hardware calibrate with the
// mouse.
#pragma once

#include <string>
#include <string_view>

namespace outside {

struct PanelTap {
  bool ok = false;
  std::string error;  // why the tap went nowhere
};

// Sends {"cmd":"screen_tap","x":..,"y":..} and waits for the answer.
PanelTap tap_emulated_panel(std::string_view controller, double desktop_x, double desktop_y);

}  // namespace outside
