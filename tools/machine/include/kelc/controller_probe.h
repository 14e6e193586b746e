// Asks a controller who it is, the way the suite does: through its device
// manager with the raw command channel (flush, write "UT", wait, read).
#pragma once

#include "fwemu/description.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelc {

struct ProbeResult {
  bool answered = false;
  std::string model;           // the 8 characters of the UT reply
  std::string error;           // why not, when not answered
  std::vector<uint8_t> reply;  // the bytes read, as read
};

// Uses the machine root of this process (kelc::set_machine_root). The
// exchange shares the manager's read buffer with every other caller of that
// controller: for tools and tests on a machine nobody else uses.
ProbeResult ask_model(const fwemu::ControllerDescription& controller, bool older_numbering);

// Asks every controller at once, each on its control socket ("probe"):
// whoever runs it (its manager when linked, its serial emulator otherwise)
// says what it would answer to "UT". Nothing goes on any line, so callers
// of the managers neither disturb the check nor are disturbed by it. Waits
// for the answers, at most `timeout` in all.
std::vector<ProbeResult> ask_models(const std::filesystem::path& root,
                                    const std::vector<fwemu::ControllerDescription>& controllers,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace kelc
