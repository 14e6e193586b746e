// kelc fault: make a controller misbehave on purpose.
#include "arguments.h"
#include "command.h"
#include "controller_control.h"

#include "fwemu/fault.h"

#include <cstdio>

namespace kelc::cli {

namespace {

// Sends the controller the request {"cmd": "fault", "mode": MODE} through ask_controller, adding
// count and ms when given. The mode name and the options are checked against each other first, and
// the mode exists only if fwemu::fault_from_name returns one. --ms is required for the late mode
// and refused for every other. --count, from 1 to 1000000, is optional for any mode.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--count", true}, {"--ms", true}}, 2, 2);
  const auto root = arguments.root();
  const std::string& controller = arguments.positional()[0];
  const std::string& mode_name = arguments.positional()[1];
  const auto mode = fwemu::fault_from_name(mode_name);
  if (!mode)
    throw UsageError("unknown fault mode \"" + mode_name +
                     "\"; modes: none, silent, short, garbled, lowercase, leading, late, nak, unplug");

  nlohmann::json request{{"cmd", "fault"}, {"mode", mode_name}};
  // The request carries the mode's name as typed. count stays absent without --count; for example,
  // --count 5 adds "count": 5.
  if (const auto count = arguments.value("--count")) request["count"] = parse_number(*count, "--count", 1, 1000000);
  if (const auto ms = arguments.value("--ms")) {
    if (*mode != fwemu::FaultMode::Late) throw UsageError("--ms applies to the late mode only");
    request["ms"] = parse_number(*ms, "--ms", 0, 600000);
  } else if (*mode == fwemu::FaultMode::Late) {
    throw UsageError("the late mode needs --ms M (how long each reply is held back)");
  }
  ask_controller(root, controller, request);
  if (*mode == fwemu::FaultMode::None) {
    std::printf("%s: fault cleared\n", controller.c_str());
  } else {
    // The count is echoed as it was given on the command line, e.g. "fault nak for the next 3
    // frames". Without --count the fault lasts until cleared.
    const auto count = arguments.value("--count");
    std::printf("%s: fault %s %s\n", controller.c_str(), mode_name.c_str(),
                count ? ("for the next " + *count + " frames").c_str() : "until cleared");
  }
  return kExitOk;
}

}  // namespace

const Command fault_command{
    "fault", "set a controller's fault mode",
    "usage: kelc fault CONTROLLER MODE [--count N] [--ms M] [--root DIR]\n"
    "\n"
    "The controller misbehaves for the next N frames (--count), or until the\n"
    "mode none clears it. Modes:\n"
    "  none       behave again\n"
    "  silent     no reply at all\n"
    "  short      reply cut short\n"
    "  garbled    reply bytes changed\n"
    "  lowercase  hexadecimal digits in lower case\n"
    "  leading    two extra bytes before the reply\n"
    "  late       reply held back by M milliseconds (--ms)\n"
    "  nak        refusal 01 '1' 0D in place of the reply\n"
    "  unplug     nothing received or sent; the manager sees the device gone\n",
    run};

}  // namespace kelc::cli
