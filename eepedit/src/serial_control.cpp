#include "serial_control.h"

namespace romsmith {

bool SerialControl::open() {
  if (port_.is_open()) return true;
  if (port_.open_com(comm_port_, settings_)) {
    error_.clear();
    return true;
  }
  error_ = port_.last_error_text();
  return false;
}

void SerialControl::discard_input() {
  if (port_.is_open()) port_.discard_input();
}

std::vector<std::uint8_t> SerialControl::take_input() {
  if (!port_.is_open()) return {};
  return port_.read_available();
}

bool SerialControl::send(std::span<const std::uint8_t> bytes) {
  if (!port_.is_open()) {
    error_ = "COM" + std::to_string(comm_port_) + " is not open";
    return false;
  }
  if (port_.write(bytes)) return true;
  error_ = port_.last_error_text();
  return false;
}

}  // namespace romsmith
