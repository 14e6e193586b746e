// Starting the machine's programs and stopping them again: posix_spawn with a
// ready pipe, pidfd waits with a SIGKILL fallback, and an identity check so a
// recycled pid never gets signalled.
#pragma once

#include "unique_fd.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kelc::machine {

struct LaunchSpec {
  std::string name;                 // pid file and log name
  std::filesystem::path program;
  std::vector<std::string> args;    // without --root / --notify-fd
  std::filesystem::path root;
  bool detach = true;
};

struct Launched {
  std::string name;
  std::string command;  // for messages: "nvtmgrd --role usb"
  int pid = 0;
  std::filesystem::path log;
  UniqueFd ready;  // read end of the notify pipe
};

// Starts the program with --root ROOT --notify-fd 3, standard input from
// /dev/null and standard output and error to run/log/<name>.log.
Launched launch(const LaunchSpec& spec);

// Blocks until the program writes "ready\n", exits, or the timeout passes.
// Throws MachineError naming the program with the end of its log; a program
// that timed out is killed.
void wait_ready(Launched& launched, std::chrono::milliseconds timeout);

// The pid is a live program started for this root (its command line carries
// --root ROOT), not a zombie and not a stranger that reused the pid.
bool is_machine_process(int pid, const std::filesystem::path& root);

// SIGTERM to each, then waits; what is still there after the grace period
// gets SIGKILL. Reaps those that are children of this process.
struct StopOutcome {
  int pid = 0;
  bool forced = false;
};
std::vector<StopOutcome> stop_processes(const std::vector<int>& pids,
                                        std::chrono::milliseconds grace = std::chrono::seconds(5));

// Reaps a dead child of this process, if the pid is one.
void reap_if_dead_child(int pid);

std::string log_tail(const std::filesystem::path& log, std::size_t max_lines = 12);

}  // namespace kelc::machine
