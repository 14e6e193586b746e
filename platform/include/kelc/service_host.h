// Serving a Win32 service's control requests to the other programs of the
// machine.
//
// A running service listens on root/run/svc/<name>. ControlService with a
// user-defined control code (128..255) connects there, sends the code and
// waits until the service's handler has answered; a service nobody serves
// is not active. Put fd() in your event loop (epoll) and call serve_one()
// when it is readable.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <kelc/api.h>
#include <windows.h>

namespace kelc {

// root/run/svc/<name>; the name may hold spaces.
KELC_API std::filesystem::path service_control_socket(std::string_view service_name);

class KELC_API ServiceControlServer {
 public:
  // Handles one control code; the answer is NO_ERROR or the Win32 error
  // ControlService fails with.
  using Handler = std::function<DWORD(DWORD control)>;

  // Throws std::system_error when the socket cannot be opened (or the name
  // is not a service name).
  ServiceControlServer(std::string_view service_name, Handler handler);
  ServiceControlServer(const ServiceControlServer&) = delete;
  ServiceControlServer& operator=(const ServiceControlServer&) = delete;
  ~ServiceControlServer();  // the socket goes with the server

  // The listening socket: readable when a caller is waiting.
  int fd() const noexcept { return listener_; }
  // Answers one waiting caller, if any; a caller that connects but sends
  // nothing is dropped after a short while. false when nobody was waiting
  // or the request was malformed.
  bool serve_one();

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  Handler handler_;
};

}  // namespace kelc
