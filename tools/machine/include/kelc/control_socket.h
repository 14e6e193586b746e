// The control socket of an emulated controller (root/run/emu/NAME.ctl): one
// JSON request per message, one JSON answer back.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelc {

std::filesystem::path control_socket_path(const std::filesystem::path& root,
                                          std::string_view controller);

// One request and its answer. Throws std::runtime_error naming the socket
// when it cannot be reached or no answer comes within the timeout.
std::string control_round_trip(const std::filesystem::path& socket, std::string_view request,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kelc
