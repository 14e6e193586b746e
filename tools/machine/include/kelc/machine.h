// Bringing an emulated machine up and down: the serial controller emulators
// and the device managers of one root, started as programs, watched through
// pid files (root/run/pids) and stopped again. Shared by the kelc tool, the
// test fixture and the benchmark.
#pragma once

#include "fwemu/description.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelc::machine {

// Every failure to bring a machine up or down; the message names the program
// and carries the end of its log.
struct MachineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UpOptions {
  // Detached programs run in a session of their own and outlive the caller
  // (the tool). Tests keep them in their own process group, so an interrupted
  // test run takes the programs with it.
  bool detach = true;
  // How long a program may take to report "ready" before it counts as failed.
  std::chrono::milliseconds ready_timeout{15000};
};

struct ProcessInfo {
  std::string name;  // "fwemu-RS232_DEVICE0", "nvtmgrd-usb", "nvtmgrd-rs232"
  int pid = 0;
  bool running = false;
  std::filesystem::path log;  // its standard output and error
};

struct StoppedProcess {
  std::string name;
  int pid = 0;
  bool forced = false;  // did not stop on SIGTERM and was killed
};

struct SocketInfo {
  std::filesystem::path path;
  bool listening = false;  // false: a file left behind by a program that died
};

struct MachineStatus {
  std::filesystem::path root;
  std::vector<ProcessInfo> processes;  // recorded in run/pids, in start order
  std::optional<fwemu::MachineDescription> description;  // run/machine.json
  std::vector<SocketInfo> sockets;  // run/dev/* and run/emu/*.ctl
  bool virtual_clock = false;

  // Something was started and all of it still runs.
  bool up() const;
};

// Brings the machine at root up from a description: prepares the root, sets
// the clock mode, writes run/machine.json, starts one fwemu per serial
// controller, then one nvtmgrd per interface that has controllers, then the
// companion program or service the description names, each waited for until
// it reports ready. This process is pointed at the root
// (kelc::set_machine_root). A root whose machine is partly running (a
// program died or was killed) under the same description is completed: only
// the missing programs start (and an RS232 manager whose serial emulator
// starts again). A machine wholly up, or up under another description, is
// refused; pid files of programs that died are cleared. Returns every
// program that runs. On failure everything started here is stopped again.
std::vector<ProcessInfo> up(const std::filesystem::path& root,
                            const fwemu::MachineDescription& description,
                            const std::filesystem::path& bin_dir, const UpOptions& options = {});

// Stops every recorded program (SIGTERM, SIGKILL after a grace period),
// managers before emulators, and clears the pid files. Nothing recorded:
// returns nothing.
std::vector<StoppedProcess> down(const std::filesystem::path& root);

MachineStatus status(const std::filesystem::path& root);

// The folder of the running executable: programs are built side by side.
std::filesystem::path own_bin_dir();

}  // namespace kelc::machine
