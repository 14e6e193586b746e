// freedraw.exe -K: the configuration utility passes the controller's
// display number plus one, so "-1" is display number 0 (the primary
// display) and "-3" display number 2.
#pragma once

#include <span>
#include <string>
#include <variant>

namespace outside {

// The display number; no argument means the primary display (0).
std::variant<int, std::string> display_number_argument(std::span<const std::string> args);

}  // namespace outside
