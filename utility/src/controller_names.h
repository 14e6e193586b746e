// Controller names as the utility keeps them.
#pragma once

#include <string>
#include <string_view>

namespace panelora {

// "USB_DEVICE0" or "RS232_DEVICE3" out of the name the driver reports: from
// the interface ("RS232", else "USB") up to the character after "DEVICE".
// Empty when either part is missing or out of order.
std::string controller_name_from(std::string_view reported);

}  // namespace panelora
