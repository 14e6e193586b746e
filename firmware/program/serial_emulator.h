// One controller behind a pty, served from a single epoll loop: the line,
// the control socket and its clients, a timer for replies that are due
// later, and SIGTERM / SIGINT to end.
#pragma once

#include "control_socket.h"
#include "serial_host.h"

#include "fwemu/controller.h"

#include <deque>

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
  // Moves replies whose time has come onto the line and writes each byte
  // when a line of the controller's speed would have carried it; then arms
  // the timer for the next byte or reply.
  void send_due();

  Controller& controller_;
  SerialHost& line_;
  ControlSocket& control_;
  UniqueFd epoll_;
  UniqueFd timer_;
  UniqueFd signals_;
  std::vector<UniqueFd> clients_;
  struct LineByte {
    uint64_t arrives_us;
    uint8_t value;
  };
  std::deque<LineByte> line_out_;  // bytes on their way, in order
  uint64_t line_free_us_ = 0;      // the line is carrying bytes until then
};

// Milliseconds on the line's clock. The pty carries bytes in real time, so
// the line keeps real time even on a machine whose virtual clock is on.
uint64_t line_clock_ms();
uint64_t line_clock_us();

}  // namespace fwemu
