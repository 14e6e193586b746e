// What `machine up` and `machine status` print about a machine.
#pragma once

#include "fwemu/description.h"
#include "kelc/machine.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace kelc::cli {

// The tty that the registry names for a COM port
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), if any.
std::optional<std::string> com_port_device(int com);

void print_processes(std::FILE* out, const std::vector<kelc::machine::ProcessInfo>& processes);
// One line per controller: name, interface, attach, port or product id,
// identity.
void print_controllers(std::FILE* out, const fwemu::MachineDescription& description);

// The machine description of run/machine.json; std::runtime_error when the
// root has never been brought up.
fwemu::MachineDescription recorded_description(const std::filesystem::path& root);
// The controller of that description; std::runtime_error listing the known
// ones otherwise.
fwemu::ControllerDescription known_controller(const std::filesystem::path& root, std::string_view name);

}  // namespace kelc::cli
