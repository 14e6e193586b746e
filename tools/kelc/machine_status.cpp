// kelc machine status: what runs, which controllers, which sockets.
#include "arguments.h"
#include "command.h"
#include "machine_report.h"

#include "kelc/control_socket.h"
#include "kelc/machine.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kelc::cli {

namespace {

// The controller's own account of itself, from its control socket.
std::string controller_state(const std::filesystem::path& root, const std::string& name) {
  // The round trip waits at most two seconds, and any exception (no socket, timeout, JSON that
  // does not parse) is returned as "no answer: ..." text, so one silent controller does not stop
  // the report for the others.
  try {
    const std::string answer = kelc::control_round_trip(kelc::control_socket_path(root, name), R"({"cmd":"status"})",
                                                        std::chrono::seconds(2));
    nlohmann::json state = nlohmann::json::parse(answer);
    // Only an object answer loses its "ok" member, leaving the controller's own fields to print;
    // any other JSON value is printed as parsed.
    if (state.is_object()) state.erase("ok");
    return state.dump();
  } catch (const std::exception& e) {
    return std::string("no answer: ") + e.what();
  }
}

int run(std::span<const std::string> args) {
  const Arguments arguments(args, {}, 0, 0);
  const auto root = arguments.root();
  const kelc::machine::MachineStatus s = kelc::machine::status(root);

  // When s.up() is false, any_running tells "partly running" from "down"; it also decides whether
  // the controllers are asked over their control sockets at all.
  const bool any_running = [&] {
    for (const auto& p : s.processes)
      if (p.running) return true;
    return false;
  }();
  std::printf("Machine root: %s\n", s.root.c_str());
  std::printf("State: %s\n", s.up() ? "up" : any_running ? "partly running (run kelc machine down)" : "down");
  std::printf("Clock: %s\n", s.virtual_clock ? "virtual" : "real time");
  if (!s.processes.empty()) {
    std::printf("Processes:\n");
    print_processes(stdout, s.processes);
  }
  if (s.description) {
    std::printf("Controllers:\n");
    print_controllers(stdout, *s.description);
    if (any_running) {
      std::printf("Controller state:\n");
      for (const auto& c : s.description->controllers)
        std::printf("  %-14s %s\n", c.name.c_str(), controller_state(s.root, c.name).c_str());
    }
  }
  if (!s.sockets.empty()) {
    std::printf("Sockets:\n");
    for (const auto& socket : s.sockets)
      std::printf("  %-40s %s\n", socket.path.lexically_relative(s.root).c_str(),
                  socket.listening ? "listening" : "stale");
  }
  // The exit status follows s.up() alone, so a partly running machine exits with kExitMachineDown,
  // the same as a stopped one.
  return s.up() ? kExitOk : kExitMachineDown;
}

}  // namespace

const Command machine_status_command{
    "machine status", "show what runs, the controllers and the sockets",
    "usage: kelc machine status [--root DIR]\n"
    "\n"
    "Shows the programs that machine up started and whether they run, the\n"
    "controllers of the description it was brought up with (with the tty of\n"
    "each serial COM port), each controller's state from its control socket\n"
    "(fault, reporting, pen), and the device and control sockets.\n"
    "\n"
    "Exit status: 0 the machine is up, 3 it is down or only partly running.\n",
    run};

}  // namespace kelc::cli
