// What cali_3p.exe and linear.exe share: read the command line, open the
// run, show the target screen on the controller's display as the starter
// asked, and end with 0 (stored), 1 (cancelled) or 2 (error).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "calibration_arguments.h"

namespace outside {

using ArgumentReader = std::variant<CalibrationRequest, std::string> (*)(std::span<const std::string>);

int run_calibration_program(int argc, char* argv[], std::string_view program, ArgumentReader read_arguments);

// "3-point calibration of USB_DEVICE0", "9-point linearity of ...".
std::string run_title(const CalibrationRequest& request);

}  // namespace outside
