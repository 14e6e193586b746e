// kelc frames: what a controller received and sent.
#include "arguments.h"
#include "command.h"
#include "follow_file.h"
#include "machine_report.h"

#include <system_error>

namespace kelc::cli {

namespace {

// Prints a controller's frame log at ROOT/emu/CONTROLLER/frames.log, optionally emptying it first
// or following it. known_controller throws unless the recorded machine has that controller.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--follow"}, {"--clear"}}, 1, 1);
  const auto root = arguments.root();
  const std::string& controller = arguments.positional()[0];
  known_controller(root, controller);
  const auto log = root / "emu" / controller / "frames.log";
  if (arguments.flag("--clear")) {
    std::error_code ec;
    // A missing log needs no clearing. An error from either exists or resize_file lands in ec and
    // is thrown.
    if (std::filesystem::exists(log, ec)) std::filesystem::resize_file(log, 0, ec);
    if (ec) throw std::runtime_error("cannot clear " + log.string() + ": " + ec.message());
    if (!arguments.flag("--follow")) return kExitOk;
  }
  if (arguments.flag("--follow")) {
    // follow_file watches the log's folder, so the folder is created first. A log cleared while it
    // is followed prints again from its start.
    std::filesystem::create_directories(log.parent_path());
    follow_file(log);
  } else {
    print_file(log);
  }
  return kExitOk;
}

}  // namespace

const Command frames_command{
    "frames", "print a controller's frame log",
    "usage: kelc frames CONTROLLER [--follow] [--clear] [--root DIR]\n"
    "\n"
    "Prints ROOT/emu/CONTROLLER/frames.log: every frame the controller\n"
    "received and every reply it sent, one line each.\n"
    "  --clear   empty the log (then print nothing, unless --follow)\n"
    "  --follow  keep printing new lines as they come (Ctrl-C ends)\n",
    run};

}  // namespace kelc::cli
