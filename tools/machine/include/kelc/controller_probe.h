// Asks a controller who it is, the way the suite does: through its device
// manager with the raw command channel (flush, write "UT", wait, read).
#pragma once

#include "fwemu/description.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelc {

struct ProbeResult {
  bool answered = false;
  std::string model;           // the 8 characters of the UT reply
  std::string error;           // why not, when not answered
  std::vector<uint8_t> reply;  // the bytes read, as read
};

// Uses the machine root of this process (kelc::set_machine_root).
ProbeResult ask_model(const fwemu::ControllerDescription& controller, bool older_numbering);

}  // namespace kelc
