/*
 * Lists the controllers the Touch API library knows and opens one by name. The constructor checks
 * the name against that list before any connection is built, then fills the optional Connection
 * and fails if it does not open.
 */
#include "controller_session.h"

#include "command.h"

#include <kelapi/binding.h>

#include <array>
#include <stdexcept>

namespace kelc::cli {

std::vector<std::string> library_controllers() {
  namespace api = kelapi::bound;
  std::vector<std::string> names;
  const int count = api::GetExistControllers();
  // Library indices start at 1; each name is copied into a zero-filled buffer one byte longer than
  // the 20 passed, and empty names are skipped.
  for (int index = 1; index <= count; ++index) {
    std::array<char, 21> name{};
    if (api::GetControllerName(static_cast<BYTE>(index), name.data(), 20) && name[0] != '\0')
      names.emplace_back(name.data());
  }
  return names;
}

ControllerSession::ControllerSession(std::string_view name) : name_(name) {
  const auto known = library_controllers();
  bool listed = false;
  std::string list;
  for (const auto& k : known) {
    listed = listed || k == name;
    list += (list.empty() ? "" : ", ") + k;
  }
  if (!listed)
    throw UsageError("no controller " + name_ + (known.empty() ? "; the library finds none (is the machine up?)"
                                                               : "; the library finds " + list));
  connection_.emplace(name_);
  if (!connection_->is_open())
    throw std::runtime_error("cannot open " + name_ + ": its device manager does not answer");
}

}  // namespace kelc::cli
