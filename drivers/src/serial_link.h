// A controller on a COM port (an emulator's pty or a real tty), 9600 8N1.
// The manager holds the port until a caller releases it; a port that is not
// there at start, or that goes away, leaves the controller listed with its
// port closed until a reopen succeeds.
#pragma once

#include <string>
#include <vector>

#include "controller_link.h"
#include "event_loop.h"
#include "kelc/serial_port.h"

namespace nvtmgr {

class SerialLink final : public ControllerLink {
 public:
  static constexpr uint32_t kDefaultBaud = 9600;
  // Bytes written but not yet taken by the line. A line that stops taking
  // bytes makes writes fail once this is full, instead of stalling the
  // daemon for every other client.
  static constexpr size_t kMaxPending = 4096;

  // Tries to open the port at once; a failure is reported on standard error.
  SerialLink(EventLoop& loop, std::string controller_name, int com);

  WriteResult write(std::span<const uint8_t> frame) override;

  int com_port() const override { return com_; }
  bool port_open() const override { return port_.is_open(); }
  void release_port() override { close_port(); }
  bool reopen_port() override;
  bool change_port(int com, uint32_t baud) override;

 private:
  bool open_port(int com, uint32_t baud, kelc::SerialPort& port, EventLoop::Watch& watch);
  void close_port();
  void on_ready(uint32_t events);
  // Hands pending bytes to the line as far as it takes them; false when the
  // line failed.
  bool send_pending();

  EventLoop& loop_;
  std::string name_;
  int com_;
  uint32_t baud_ = kDefaultBaud;
  kelc::SerialPort port_;
  EventLoop::Watch watch_;  // after port_: stops watching before the port closes
  std::vector<uint8_t> pending_;
};

}  // namespace nvtmgr
