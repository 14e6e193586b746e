// fwemu --controller NAME [--root DIR] [--notify-fd N]
//
// Runs one serially attached controller of the machine: its COM port is the
// slave side of a pty, published in the registry for the RS232 manager and
// the editor; its control socket is root/run/emu/NAME.ctl.
#include "com_port_registration.h"
#include "control_socket.h"
#include "serial_emulator.h"
#include "serial_host.h"

#include "fwemu/controller.h"
#include "fwemu/description.h"

#include <kelc/host.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Options {
  std::string controller;
  std::optional<std::string> root;
  int notify_fd = -1;
};

constexpr const char* kUsage = "usage: fwemu --controller NAME [--root DIR] [--notify-fd N]\n";

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      error = "missing value after " + std::string(arg);
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    if (arg == "--controller") {
      o.controller = value;
    } else if (arg == "--root") {
      o.root = std::string(value);
    } else if (arg == "--notify-fd") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.notify_fd);
      if (ec != std::errc{} || end != value.data() + value.size() || o.notify_fd < 0) {
        error = "--notify-fd needs a descriptor number";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  if (o.controller.empty()) {
    error = "--controller is required";
    return std::nullopt;
  }
  return o;
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int fail(const std::string& message, int status = 1) {
  std::cerr << "fwemu: " << message << '\n';
  return status;
}

int run(const Options& options) {
  if (options.root) kelc::set_machine_root(*options.root);
  const auto root = kelc::machine_root();
  const auto description_path = root / "run" / "machine.json";
  const auto text = read_text(description_path);
  if (!text) return fail("cannot read " + description_path.string());
  fwemu::MachineDescription machine;
  try {
    machine = fwemu::parse_description(*text);
  } catch (const fwemu::DescriptionError& e) {
    return fail(description_path.string() + ": " + e.what());
  }
  const auto* description = machine.find(options.controller);
  if (!description) return fail("the machine has no controller " + options.controller);
  if (description->attach != fwemu::Attach::Serial)
    return fail(options.controller + " is not attached by a serial line; its manager runs it");

  // Signals arrive through the loop's signalfd only.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  ::sigprocmask(SIG_BLOCK, &mask, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  fwemu::Controller controller(*description, kelc::emulator_dir(options.controller));
  fwemu::SerialHost line;
  std::string error;
  auto registration = fwemu::ComPortRegistration::publish(line.slave_path(), description->com_port, error);
  if (!registration) return fail(error);
  fwemu::ControlSocket control(root / "run" / "emu" / (options.controller + ".ctl"));
  fwemu::SerialEmulator emulator(controller, line, control);

  // People attaching another machine to this line ("attach": "tty") need its path.
  std::printf("fwemu: %s answers on %s (COM%d)\n", options.controller.c_str(), line.slave_path().c_str(),
              description->com_port);
  std::fflush(stdout);
  if (options.notify_fd >= 0) {
    static constexpr char kReady[] = "ready\n";
    [[maybe_unused]] const auto written = ::write(options.notify_fd, kReady, sizeof kReady - 1);
    ::close(options.notify_fd);
  }
  return emulator.run();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = parse_options(argc, argv, error);
  if (!options) {
    std::cerr << "fwemu: " << error << '\n' << kUsage;
    return 2;
  }
  try {
    return run(*options);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
