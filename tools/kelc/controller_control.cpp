/*
 * Sends one JSON request over a controller's control socket and returns the answer only when it is
 * a JSON object with "ok" true. A failed round trip, unparsable text or a refusal each become a
 * std::runtime_error naming the controller.
 */
#include "controller_control.h"

#include "machine_report.h"

#include "kelc/control_socket.h"

#include <stdexcept>

namespace kelc::cli {

nlohmann::json ask_controller(const std::filesystem::path& root, std::string_view controller,
                              const nlohmann::json& request) {
  known_controller(root, controller);
  const auto socket = kelc::control_socket_path(root, controller);
  std::string answer_text;
  try {
    answer_text = kelc::control_round_trip(socket, request.dump());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(controller) + " cannot be reached (is the machine up?): " + e.what());
  }
  const nlohmann::json answer = nlohmann::json::parse(answer_text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    throw std::runtime_error(std::string(controller) + " answered something that is not a JSON object: " + answer_text);
  // A missing "ok" counts as a refusal; the message carries "error", or the whole answer when that
  // member is absent.
  if (!answer.value("ok", false))
    throw std::runtime_error(std::string(controller) + " refused: " + answer.value("error", answer_text));
  return answer;
}

}  // namespace kelc::cli
