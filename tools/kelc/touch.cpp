// kelc touch: make a controller report a touch.
#include "arguments.h"
#include "command.h"
#include "controller_control.h"

#include <cstdio>

namespace kelc::cli {

namespace {

// Takes exactly three positionals, CONTROLLER, X and Y. Both coordinates are range-checked before
// anything is sent, and the request goes to the controller as JSON.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--up"}, {"--tap"}}, 3, 3);
  const auto root = arguments.root();
  const std::string& controller = arguments.positional()[0];
  // Raw controller coordinates: 14 bits each in the touch report.
  const long x = parse_number(arguments.positional()[1], "X", 0, 16383);
  const long y = parse_number(arguments.positional()[2], "Y", 0, 16383);
  // The two flags are refused together before any request is built.
  if (arguments.flag("--up") && arguments.flag("--tap")) throw UsageError("--up and --tap exclude each other");

  nlohmann::json request{{"x", x}, {"y", y}};
  const char* what = "touch down";
  // --tap sends "tap" with no down field; otherwise "touch" goes with down true, unless --up is
  // given.
  if (arguments.flag("--tap")) {
    request["cmd"] = "tap";
    what = "tap";
  } else {
    request["cmd"] = "touch";
    request["down"] = !arguments.flag("--up");
    if (arguments.flag("--up")) what = "touch up";
  }
  const auto answer = ask_controller(root, controller, request);
  // An answer without "reported" counts as reported; false only adds the note, and the exit status
  // stays kExitOk.
  std::printf("%s: %s at %ld,%ld%s\n", controller.c_str(), what, x, y,
              answer.value("reported", true) ? "" : " (not reported: touch reporting is off or the controller is unplugged)");
  return kExitOk;
}

}  // namespace

const Command touch_command{
    "touch", "make a controller report a touch at raw coordinates",
    "usage: kelc touch CONTROLLER X Y [--up | --tap] [--root DIR]\n"
    "\n"
    "The controller reports a touch at raw controller coordinates X, Y\n"
    "(0..16383): pen down (default), pen up (--up), or down then up (--tap).\n"
    "A controller whose touch reporting is off (after MI) reports nothing.\n",
    run};

}  // namespace kelc::cli
