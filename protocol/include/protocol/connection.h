// One connection to a controller: OpenController with its name, closed
// again when the operation ends. No connection is kept between operations.
#pragma once

#include <string>
#include <string_view>

namespace kelc::protocol {

class Connection {
 public:
  explicit Connection(std::string_view controller_name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The controller handle; negative when the controller could not be opened.
  int handle() const { return handle_; }
  bool is_open() const { return handle_ >= 0; }

 private:
  int handle_ = -1;
};

}  // namespace kelc::protocol
