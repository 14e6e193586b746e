// One controller reached through the Touch API library, as the windows reach
// it: the library lists the controllers, the name is looked up among them and
// one connection is held for the command's work.
#pragma once

#include <protocol/connection.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelc::cli {

// The controllers the library finds (GetExistControllers, GetControllerName).
std::vector<std::string> library_controllers();

class ControllerSession {
 public:
  // UsageError naming the known controllers when the library does not list
  // the name (nothing is sent then); std::runtime_error when it cannot be
  // opened (the manager is not running).
  explicit ControllerSession(std::string_view name);

  int handle() const { return connection_->handle(); }
  const std::string& name() const { return name_; }
  bool is_rs232() const { return name_.starts_with("RS232"); }

 private:
  std::string name_;
  std::optional<kelc::protocol::Connection> connection_;
};

}  // namespace kelc::cli
