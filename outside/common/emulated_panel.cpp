/*
 * Sends a screen tap to an emulated controller through its control socket as a JSON request, and
 * turns the JSON answer, or any exception along the way, into a PanelTap. A missing socket file
 * means the controller is not emulated on this machine.
 */
#include "emulated_panel.h"

#include <kelc/control_socket.h>
#include <kelc/host.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace outside {

PanelTap tap_emulated_panel(std::string_view controller, double desktop_x, double desktop_y) {
  const auto socket = kelc::control_socket_path(kelc::machine_root(), controller);
  std::error_code ec;
  // The error_code overload reports a filesystem error as no socket instead of throwing.
  if (!std::filesystem::exists(socket, ec))
    return {false, "no emulated controller " + std::string(controller) + " on this machine: touch the panel itself"};
  const nlohmann::json request{{"cmd", "screen_tap"}, {"x", desktop_x}, {"y", desktop_y}};
  try {
    const std::string text = kelc::control_round_trip(socket, request.dump(), std::chrono::seconds(2));
    // Parsed without exceptions: text that is not JSON yields a value that is not an object and is
    // caught on the next line.
    const auto answer = nlohmann::json::parse(text, nullptr, false);
    if (!answer.is_object()) return {false, "the emulated controller answered no JSON"};
    // An answer without "ok" counts as refused; one without "reported" counts as reported.
    if (answer.value("ok", false) != true) return {false, answer.value("error", std::string("refused"))};
    if (answer.value("reported", true) != true)
      return {false, "the controller has touch reporting off: the tap was not reported"};
    return {true, {}};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

}  // namespace outside
