/*
 * Lists the controllers the Touch API library knows and picks one for a maintenance program: the
 * named one, matched without regard to case, or else the only one attached. A refusal comes back
 * as text that names the attached controllers.
 */
#include "controller_choice.h"

#include <kelapi/binding.h>

#include <QString>

#include <array>

namespace outside {
namespace {

constexpr BYTE kNameLength = 19;  // the longest controller name

}  // namespace

std::vector<std::string> listed_controllers() {
  std::vector<std::string> names;
  const int count = kelapi::bound::GetExistControllers();
  for (int index = 1; index <= count; ++index) {
    // Zero-filled and one longer than the length passed, so even a full-length name ends in a
    // terminator.
    std::array<char, kNameLength + 1> name{};
    // An entry whose name cannot be read, or is empty, is skipped, so the list may hold fewer than
    // count names.
    if (kelapi::bound::GetControllerName(static_cast<BYTE>(index), name.data(), kNameLength) == 1 && name[0] != '\0')
      names.emplace_back(name.data());
  }
  return names;
}

ControllerChoice choose_controller(const std::optional<std::string>& named, const std::string& program) {
  const std::vector<std::string> names = listed_controllers();
  std::string attached;
  for (const std::string& name : names) attached += (attached.empty() ? "" : ", ") + name;
  if (names.empty()) return {std::nullopt, "no controller is attached"};
  if (!named) {
    // One listed and none named: that one is used without asking.
    if (names.size() == 1) return {names.front(), {}};
    return {std::nullopt, "more than one controller is attached (" + attached + "); name the one to use: " + program +
                              " CONTROLLER"};
  }
  for (const std::string& name : names)
    if (QString::fromStdString(name).compare(QString::fromStdString(*named), Qt::CaseInsensitive) == 0) return {name, {}};
  return {std::nullopt, "controller " + *named + " is not attached (attached: " + attached + ")"};
}

}  // namespace outside
