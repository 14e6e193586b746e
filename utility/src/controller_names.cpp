#include "controller_names.h"

namespace panelora {

std::string controller_name_from(std::string_view reported) {
  std::size_t start = reported.find("RS232");
  if (start == std::string_view::npos) start = reported.find("USB");
  if (start == std::string_view::npos) return {};
  const std::size_t device = reported.find("DEVICE");
  // "DEVICE" must follow the interface, or there is no name to take.
  if (device == std::string_view::npos || device < 3 || device < start) return {};
  return std::string(reported.substr(start, device - start + 7));
}

}  // namespace panelora
