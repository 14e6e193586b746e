// Sending one request to a controller's control socket from the tool.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace kelc::cli {

// Checks the controller belongs to the machine, sends the request and
// returns the answer; std::runtime_error when it is refused or unreachable.
nlohmann::json ask_controller(const std::filesystem::path& root, std::string_view controller,
                              const nlohmann::json& request);

}  // namespace kelc::cli
