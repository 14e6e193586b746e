// The two lines a write talks on: the library's raw channel to a controller
// (driver mode) and the editor's own serial port (direct-serial mode).
#pragma once

#include <protocol/exchange.h>

#include "eeprom_writer.h"

namespace romsmith {

class SerialControl;

class DriverLine final : public WordLine {
 public:
  explicit DriverLine(int handle) : channel_(handle) {}
  void flush() override;
  bool write() override;
  std::vector<std::uint8_t> take() override;

 private:
  kelc::protocol::Channel channel_;
};

class SerialLine final : public WordLine {
 public:
  explicit SerialLine(SerialControl& comm) : comm_(comm) {}
  void flush() override;
  bool write() override;
  std::vector<std::uint8_t> take() override;

 private:
  SerialControl& comm_;
};

}  // namespace romsmith
