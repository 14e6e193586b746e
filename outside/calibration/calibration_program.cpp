/*
 * Runs a calibration program from its command line to its exit code. The arguments are checked
 * first, then whether a window can be shown, then the controller is opened; each failure is
 * reported and ends the program before any window exists. The opened run is handed to the window,
 * placed on the controller's display and shown, and the window's exit code becomes the program's.
 */
#include "calibration_program.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <vector>

#include "calibration_window.h"
#include "screen_placement.h"
#include "user_messages.h"
#include "window_start.h"

namespace outside {

// Every kind but ThreePoint is titled "linearity", with the count from point_count in front.
std::string run_title(const CalibrationRequest& request) {
  const std::string points = std::to_string(point_count(request.kind)) + "-point ";
  return points + (request.kind == RunKind::ThreePoint ? "calibration" : "linearity") + " of " + request.controller;
}

int run_calibration_program(int argc, char* argv[], std::string_view program, ArgumentReader read_arguments) {
  // The arguments first: a usage error needs no screen.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto request = read_arguments(args);
  if (const auto* usage = std::get_if<std::string>(&request)) {
    report_error(program, *usage);
    return 2;
  }
  // Exit 1 sets a missing display apart from usage and open errors, which exit 2.
  if (const auto reason = no_window_reason()) {
    report_error(program, *reason);
    return 1;
  }
  QApplication app(argc, argv);
  const auto& wanted = std::get<CalibrationRequest>(request);
  auto opened = CalibrationRun::open(wanted.controller, wanted.kind);
  if (const auto* why = std::get_if<std::string>(&opened)) {
    report_error(program, *why);
    return 2;
  }
  auto run = std::move(std::get<std::unique_ptr<CalibrationRun>>(opened));
  if (run->display().fell_back)
    std::fprintf(stderr, "%.*s: the controller's display number names no display; using %s\n",
                 static_cast<int>(program.size()), program.data(), run->display().name.c_str());
  // Copied before run is moved into the window on the next line, since run is empty afterwards.
  const DisplayChoice display = run->display();
  CalibrationWindow window(std::move(run), QString::fromStdString(run_title(wanted)), std::string(program));
  place_on(window, display.rect, display.index);
  show_as_started(window, never_hidden(window_start_from(show_window_code())), Qt::WindowFullScreen);
  QApplication::exec();
  return window.exit_code();
}

}  // namespace outside
