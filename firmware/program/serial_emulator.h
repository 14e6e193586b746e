// One controller behind a pty, served from a single epoll loop: the line,
// the control socket and its clients, a timer for replies that are due
// later, and SIGTERM / SIGINT to end.
#pragma once

#include "control_socket.h"
#include "serial_host.h"

#include "fwemu/controller.h"

namespace fwemu {

class SerialEmulator {
 public:
  // SIGTERM and SIGINT must already be blocked in the calling thread.
  // Throws std::system_error when the loop cannot be set up.
  SerialEmulator(Controller& controller, SerialHost& line, ControlSocket& control);

  // Serves until a signal arrives; returns the exit status.
  int run();

 private:
  void add(int fd, uint32_t events);
  void on_line();
  void on_control_client(int fd);
  void accept_clients();
  void send_due();

  Controller& controller_;
  SerialHost& line_;
  ControlSocket& control_;
  UniqueFd epoll_;
  UniqueFd timer_;
  UniqueFd signals_;
  std::vector<UniqueFd> clients_;
};

// Milliseconds on the line's clock. The pty carries bytes in real time, so
// the line keeps real time even on a machine whose virtual clock is on.
uint64_t line_clock_ms();

}  // namespace fwemu
