/*
 * Formats what is known about a machine: processes with their state, and controllers with their
 * interface, attachment and port. It also reads the description stored in run/machine.json, from
 * which known_controller picks one controller by name.
 */
#include "machine_report.h"

#include "kelc/serial_port.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelc::cli {

namespace fs = std::filesystem;

std::optional<std::string> com_port_device(int com) {
  if (const auto tty = kelc::SerialPort::com_port_path(com)) return tty->string();
  return std::nullopt;
}

void print_processes(std::FILE* out, const std::vector<kelc::machine::ProcessInfo>& processes) {
  for (const auto& p : processes) {
    // Only the two manager process names get a device suffix; every other name prints without one.
    const char* device = p.name == "nvtmgrd-usb"     ? "  serves \\\\.\\NvtUsbMgr"
                         : p.name == "nvtmgrd-rs232" ? "  serves \\\\.\\NvtRs232D"
                                                     : "";
    std::fprintf(out, "  %-22s pid %-7d %s%s\n", p.name.c_str(), p.pid, p.running ? "running" : "NOT RUNNING", device);
  }
}

void print_controllers(std::FILE* out, const fwemu::MachineDescription& description) {
  for (const auto& c : description.controllers) {
    std::string where;
    if (c.interface == fwemu::Interface::Usb) {
      where = "PID " + c.pid;
    } else {
      where = "COM" + std::to_string(c.com_port);
      // A linked controller shows only its COM number. The others also show the tty the registry
      // names for it, or "not registered".
      if (c.attach != fwemu::Attach::Linked) {
        const auto tty = com_port_device(c.com_port);
        where += " (" + (tty ? *tty : std::string("not registered")) + ")";
      }
    }
    std::fprintf(out, "  %-14s %-5s %-6s %-26s model %s  firmware %s\n", c.name.c_str(),
                 c.interface == fwemu::Interface::Usb ? "usb" : "rs232",
                 c.attach == fwemu::Attach::Linked ? "linked" : c.attach == fwemu::Attach::Serial ? "serial" : "tty",
                 where.c_str(), c.model.c_str(),
                 c.firmware.c_str());
  }
}

fwemu::MachineDescription recorded_description(const fs::path& root) {
  std::ifstream in(root / "run" / "machine.json");
  // A root whose machine.json cannot be opened has never been brought up, so the message points to
  // kelc machine up.
  if (!in) throw std::runtime_error("no machine has been brought up at " + root.string() + " (kelc machine up)");
  std::stringstream text;
  text << in.rdbuf();
  return fwemu::parse_description(text.str());
}

fwemu::ControllerDescription known_controller(const fs::path& root, std::string_view name) {
  const fwemu::MachineDescription description = recorded_description(root);
  if (const auto* c = description.find(name)) return *c;
  std::string known;
  for (const auto& c : description.controllers) known += (known.empty() ? "" : ", ") + c.name;
  // For example, a machine with controllers a and b, asked for c, gives "(it has a, b)", and one
  // with no controllers gives "(it has none)".
  throw std::runtime_error("no controller " + std::string(name) + " on the machine at " + root.string() +
                           " (it has " + (known.empty() ? std::string("none") : known) + ")");
}

}  // namespace kelc::cli
