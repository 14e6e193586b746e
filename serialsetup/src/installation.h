// Installing the RS232 touch driver on a new root-enumerated device node
// from the INF beside the program.
#pragma once

#include <optional>
#include <string_view>

namespace comrig {

// The wanted hardware id, or the first one of the INF. Reports the first
// failing step in a message box; true when the driver is installed.
bool install_driver(std::optional<std::string_view> wanted_hardware_id);

}  // namespace comrig
