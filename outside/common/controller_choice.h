// Which controller a maintenance program works on: the one named on its
// command line, else the first one the library lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace outside {

// Every controller the library lists now (GetExistControllers, GetControllerName).
std::vector<std::string> listed_controllers();

// The named controller when it is listed (the name compared without regard
// to case, the listed spelling returned); without a name the first listed
// one. nullopt when there is none.
std::optional<std::string> choose_controller(const std::optional<std::string>& named);

}  // namespace outside
