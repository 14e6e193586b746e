// Which controller a maintenance program works on: the one named on its
// command line; without a name the only one attached. With several attached
// and none named it refuses, so it never acts on a controller it was not
// aimed at.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace outside {

// Every controller the library lists now (GetExistControllers, GetControllerName).
std::vector<std::string> listed_controllers();

struct ControllerChoice {
  std::optional<std::string> name;  // as the library lists it
  std::string error;                // why there is none
};

// The named controller when it is listed (the name compared without regard
// to case, the listed spelling returned); without a name the only listed one.
// program is the file name the refusal tells the user to run again.
ControllerChoice choose_controller(const std::optional<std::string>& named, const std::string& program);

}  // namespace outside
