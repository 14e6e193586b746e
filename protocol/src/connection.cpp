/*
 * Opens the named controller on construction and closes it on destruction, unless opening gave a
 * negative handle.
 */
#include <protocol/connection.h>

#include <kelapi/binding.h>

namespace kelc::protocol {

Connection::Connection(std::string_view controller_name)
    : handle_(kelapi::bound::OpenController(std::string(controller_name).c_str())) {}

Connection::~Connection() {
  if (handle_ >= 0) kelapi::bound::CloseController(handle_);
}

}  // namespace kelc::protocol
