// kelc calibrate: the calibration target program on the controller's
// display, started as the configuration utility starts it, and waited for.
#include "arguments.h"
#include "command.h"
#include "controller_session.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace kelc::cli {

namespace {

// Checks the point count and the controller name, then starts the target program as a child
// process and blocks until it ends; its exit status decides success.
int run(std::span<const std::string> args) {
  const Arguments arguments(args, {{"--points", true}}, 1, 1);
  arguments.root();
  // Defaults to 3; only the exact texts 3, 5 and 9 pass, so "05" is refused before the controller
  // is reached.
  const auto points_text = arguments.value("--points").value_or("3");
  if (points_text != "3" && points_text != "5" && points_text != "9")
    throw UsageError("--points must be 3, 5 or 9, not \"" + points_text + "\"");
  const std::string& controller = arguments.positional()[0];
  {
    // Checked through the library, then let go: the program opens its own.
    const ControllerSession checked(controller);
  }
  // The utility's command lines: "Cali_3p.exe NAME", "linear.exe NAME -5|-9".
  std::string command_line =
      points_text == "3" ? "Cali_3p.exe " + controller : "linear.exe " + controller + " -" + points_text;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No application name is given, so CreateProcessA takes the program from the first word of
  // command_line; a failure names that word and GetLastError's code.
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start " + command_line.substr(0, command_line.find(' ')) +
                             " (error " + std::to_string(GetLastError()) + ")");
  std::fprintf(stderr, "kelc calibrate: %s runs; touch its targets on %s's display\n", command_line.c_str(),
               controller.c_str());
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts at 1 so that a failed GetExitCodeProcess counts as a failure, not success.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  // Both handles are closed before the status is checked, so the throw below leaves neither open.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Any non-zero status, e.g. 2, gives "... ended with status 2" and exit 1.
  if (code != 0) throw std::runtime_error(command_line + " ended with status " + std::to_string(code));
  std::printf("%s calibrated with %s points\n", controller.c_str(), points_text.c_str());
  return kExitOk;
}

}  // namespace

const Command calibrate_command{
    "calibrate", "run the calibration targets on a controller's display",
    "usage: kelc calibrate CONTROLLER [--points 3|5|9] [--root DIR]\n"
    "\n"
    "Starts the target program on the controller's display, as the\n"
    "configuration utility does (Cali_3p.exe for 3 points, linear.exe for 5\n"
    "or 9), and waits until it ends. Exit 1 when it could not start or did\n"
    "not end well.\n",
    run};

}  // namespace kelc::cli
