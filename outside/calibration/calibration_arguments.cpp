/*
 * Turns the arguments after the program name into a calibration request or a usage text. The
 * controller name must be neither empty nor start with '-'; for linear.exe it must be followed by
 * exactly "-5" (five points) or "-9" (nine points).
 */
#include "calibration_arguments.h"

namespace outside {

std::variant<CalibrationRequest, std::string> three_point_arguments(std::span<const std::string> args) {
  if (args.size() != 1 || args[0].empty() || args[0].starts_with('-'))
    return std::string("usage: cali_3p.exe CONTROLLER (for example cali_3p.exe USB_DEVICE0)");
  return CalibrationRequest{args[0], RunKind::ThreePoint};
}

std::variant<CalibrationRequest, std::string> linearity_arguments(std::span<const std::string> args) {
  const std::string usage = "usage: linear.exe CONTROLLER -5|-9 (for example linear.exe USB_DEVICE0 -9)";
  if (args.size() != 2 || args[0].empty() || args[0].starts_with('-')) return usage;
  if (args[1] == "-5") return CalibrationRequest{args[0], RunKind::FivePoint};
  if (args[1] == "-9") return CalibrationRequest{args[0], RunKind::NinePoint};
  return usage;
}

}  // namespace outside
