// kelc machine down: stop what machine up started.
#include "arguments.h"
#include "command.h"

#include "kelc/machine.h"

#include <cstdio>

namespace kelc::cli {

namespace {

// Stops the machine at the root through kelc::machine::down and prints each program it stopped,
// with its pid and whether it had to be killed. An empty result means nothing ran there, which
// still exits 0.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {}, 0, 0);
  const auto root = arguments.root();
  const auto stopped = kelc::machine::down(root);
  if (stopped.empty()) {
    std::printf("No machine runs at %s.\n", root.c_str());
    return kExitOk;
  }
  // forced marks a program that was killed after it ignored SIGTERM.
  for (const auto& s : stopped)
    std::printf("Stopped %s (pid %d)%s\n", s.name.c_str(), s.pid, s.forced ? ", killed: it ignored SIGTERM" : "");
  std::printf("The machine at %s is down.\n", root.c_str());
  return kExitOk;
}

}  // namespace

const Command machine_down_command{
    "machine down", "stop the machine's managers and emulators",
    "usage: kelc machine down [--root DIR]\n"
    "\n"
    "Sends SIGTERM to every program recorded in ROOT/run/pids, waits for it to\n"
    "end (SIGKILL after 5 s) and clears the records. The root itself (registry,\n"
    "EEPROMs, frame logs) stays.\n",
    run};

}  // namespace kelc::cli
