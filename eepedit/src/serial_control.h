// Comm1, the editor's own serial line for direct-serial mode: a port number
// and a settings text as the serial control keeps them, over the host's
// termios serial port.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <kelc/serial_port.h>
#include <protocol/owed_replies.h>

namespace romsmith {

class SerialControl {
 public:
  int comm_port() const { return comm_port_; }
  void set_comm_port(int port) { comm_port_ = port; }
  const std::string& settings() const { return settings_; }
  void set_settings(std::string settings) { settings_ = std::move(settings); }

  bool port_open() const { return port_.is_open(); }
  // Opens COM<comm_port> with the settings; false with last_error() set.
  bool open();
  void close() { port_.close(); }

  void discard_input();
  // Every byte received so far; never waits.
  std::vector<std::uint8_t> take_input();
  // Before a frame other than the one whose replies are still owed, waits
  // for those (keeping the window responsive) and drops them, so a late
  // reply never answers this frame.
  bool send(std::span<const std::uint8_t> bytes);

  const std::string& last_error() const { return error_; }

 private:
  kelc::SerialPort port_;
  int comm_port_ = 1;
  std::string settings_ = "9600,n,8,1";
  std::string error_;
  kelc::protocol::OwedReplies owed_;
};

}  // namespace romsmith
