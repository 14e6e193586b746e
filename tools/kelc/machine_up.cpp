// kelc machine up: start the machine and check that every controller answers.
#include "arguments.h"
#include "command.h"
#include "machine_report.h"

#include "kelc/controller_probe.h"
#include "kelc/machine.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelc::cli {

namespace {

// Reads the whole file as bytes and parses it. An unreadable file and a DescriptionError both
// become std::runtime_error prefixed with the file name, which main reports with kExitFailure
// rather than as a usage error.
fwemu::MachineDescription read_description(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the machine description " + file);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return fwemu::parse_description(text.str());
  } catch (const fwemu::DescriptionError& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
}

int run(std::span<const std::string> args) {
  // --timeout takes a value, and at most one positional argument (the description file) is
  // accepted.
  const Arguments arguments(args, {{"--timeout", true}}, 0, 1);
  const auto root = arguments.root();
  const fwemu::MachineDescription description = arguments.positional().empty()
                                                    ? fwemu::builtin_description()
                                                    : read_description(arguments.positional()[0]);
  kelc::machine::UpOptions options;
  // parse_number limits the timeout to 1..600 seconds; without the option, options.ready_timeout
  // keeps its default.
  if (const auto timeout = arguments.value("--timeout"))
    options.ready_timeout = std::chrono::seconds(parse_number(*timeout, "--timeout", 1, 600));

  const auto processes = kelc::machine::up(root, description, kelc::machine::own_bin_dir(), options);
  std::printf("Machine root: %s\n", root.c_str());
  std::printf("Clock: %s\n", description.virtual_clock ? "virtual" : "real time");
  std::printf("Request numbering: %s\n", description.older_numbering ? "older" : "current");
  std::printf("Running:\n");
  print_processes(stdout, processes);
  std::printf("  (their output goes to %s)\n", (root / "run" / "log").c_str());
  std::printf("Controllers:\n");
  print_controllers(stdout, description);
  std::printf("Asking every controller for its model (UT, on its control socket):\n");
  int silent = 0;
  // The loop below pairs probes[i] with description.controllers[i] by index, so it relies on
  // ask_models returning one result per controller in the same order.
  const auto probes = kelc::ask_models(root, description.controllers);
  for (size_t i = 0; i < probes.size(); ++i) {
    const auto& c = description.controllers[i];
    const ProbeResult& probe = probes[i];
    if (probe.answered) {
      std::printf("  %-14s answered %s\n", c.name.c_str(), probe.model.c_str());
    } else {
      std::printf("  %-14s DID NOT ANSWER: %s\n", c.name.c_str(), probe.error.c_str());
      ++silent;
    }
  }
  // stdout is flushed before the stderr summary, so when both streams go to one terminal or file
  // the per-controller lines come first.
  std::fflush(stdout);
  if (silent > 0) {
    std::fprintf(stderr, "kelc machine up: %d of %zu controllers did not answer; the machine stays up\n", silent,
                 description.controllers.size());
    // A silent controller fails the command, but nothing is brought down: the machine keeps
    // running as started.
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

const Command machine_up_command{
    "machine up", "bring the machine up from a description (built-in without one)",
    "usage: kelc machine up [DESCRIPTION.json] [--timeout SECONDS] [--root DIR]\n"
    "\n"
    "Prepares the root, starts a serial emulator (fwemu) for every serial\n"
    "controller and a device manager (nvtmgrd) for each interface that has\n"
    "controllers, and waits until each reports ready (--timeout, default 15 s).\n"
    "Then prints what runs and asks every controller at once, on its control\n"
    "socket, for its model (what it answers to UT); no frame goes through a\n"
    "manager, so running callers are not disturbed. The programs keep\n"
    "running after kelc exits.\n"
    "\n"
    "Without DESCRIPTION.json the built-in machine comes up: USB_DEVICE0\n"
    "(linked) and RS232_DEVICE0 on an emulated serial line as COM1.\n"
    "A machine partly up (a program died) under the same description is\n"
    "completed: the missing programs start, the running ones stay. A root\n"
    "whose machine is wholly up, or up under another description, is refused:\n"
    "bring it down first.\n"
    "\n"
    "Exit status: 0 all controllers answered, 1 failure or a silent\n"
    "controller, 2 bad arguments.\n",
    run};

}  // namespace kelc::cli
