// The command lines the configuration utility starts the calibration
// programs with: "Cali_3p.exe NAME" and "linear.exe NAME -5" / "-9".
#pragma once

#include <span>
#include <string>
#include <variant>

#include "target_layout.h"

namespace outside {

struct CalibrationRequest {
  std::string controller;
  RunKind kind = RunKind::ThreePoint;
  bool operator==(const CalibrationRequest&) const = default;
};

// The arguments after the program name; a usage text when they do not fit.
std::variant<CalibrationRequest, std::string> three_point_arguments(std::span<const std::string> args);
std::variant<CalibrationRequest, std::string> linearity_arguments(std::span<const std::string> args);

}  // namespace outside
