// Who a controller is: its interface, the model name it answers to "UT",
// its firmware text ("OI"), its capability number ("ii") and, for an RS232
// controller, the COM port its manager holds.
#pragma once

#include <optional>
#include <string>

namespace kelc::cli {

struct ControllerIdentity {
  std::string name;
  std::string interface;  // "usb", "rs232"
  std::optional<std::string> model;
  std::optional<std::string> firmware;
  std::optional<int> capability;
  std::optional<int> com_port;  // RS232 only
};

// Asks the open controller; what it does not answer stays empty.
ControllerIdentity identify(int handle, const std::string& name);

}  // namespace kelc::cli
