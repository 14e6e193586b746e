// kelc list: the controllers the Touch API library finds, and who they are.
#include "arguments.h"
#include "command.h"
#include "controller_identity.h"
#include "controller_session.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kelc::cli {

namespace {

// Lists the controllers that library_controllers() returns. It opens a ControllerSession on each
// and asks identify for its model, firmware, capability and COM port. Text mode prints a header
// and then one line per controller as it goes; JSON mode gathers every entry and prints one object
// at the end. A controller counts as answering only when its model is known, and any that does not
// makes the exit code kExitFailure.
template <typename T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

// Absent text fields print as "-" so the columns stay aligned.
std::string or_dash(const std::optional<std::string>& value) { return value.value_or("-"); }

int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--json"}}, 0, 0);
  arguments.root();
  const bool json = arguments.flag("--json");
  nlohmann::json controllers = nlohmann::json::array();
  bool all_answered = true;
  if (!json) std::printf("%-14s %-9s %-9s %-9s %-10s %s\n", "CONTROLLER", "INTERFACE", "MODEL", "FIRMWARE", "CAPABILITY", "PORT");
  for (const auto& name : library_controllers()) {
    ControllerIdentity id;
    try {
      const ControllerSession session(name);
      id = identify(session.handle(), name);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kelc list: %s\n", e.what());
      id.name = name;
      id.interface = name.starts_with("RS232") ? "rs232" : "usb";
    }
    if (!id.model) {
      all_answered = false;
      std::fprintf(stderr, "kelc list: %s does not answer\n", name.c_str());
    }
    if (json) {
      controllers.push_back({{"name", id.name},
                             {"interface", id.interface},
                             {"model", or_null(id.model)},
                             {"firmware", or_null(id.firmware)},
                             {"capability", or_null(id.capability)},
                             {"com_port", id.com_port ? nlohmann::json("COM" + std::to_string(*id.com_port)) : nlohmann::json()}});
    } else {
      std::printf("%-14s %-9s %-9s %-9s %-10s %s\n", id.name.c_str(), id.interface.c_str(), or_dash(id.model).c_str(),
                  or_dash(id.firmware).c_str(), id.capability ? std::to_string(*id.capability).c_str() : "-",
                  id.com_port ? ("COM" + std::to_string(*id.com_port)).c_str() : "-");
    }
  }
  if (json) std::printf("%s\n", nlohmann::json{{"controllers", controllers}}.dump().c_str());
  return all_answered ? kExitOk : kExitFailure;
}

}  // namespace

const Command list_command{
    "list", "the controllers with interface, model, firmware, capability and port",
    "usage: kelc list [--json] [--root DIR]\n"
    "\n"
    "Lists the controllers the Touch API library finds and asks each who it\n"
    "is: model (\"UT\"), firmware (\"OI\"), capability number (\"ii\"), and for\n"
    "an RS232 controller the COM port its manager holds. Exit 1 when one\n"
    "does not answer.\n"
    "--json prints {\"controllers\": [{\"name\", \"interface\", \"model\",\n"
    "\"firmware\", \"capability\", \"com_port\"}]}; what did not answer is null.\n",
    run};

}  // namespace kelc::cli
