// The controller's end of an emulated serial line: the master side of a pty
// whose slave is the COM port programs open.
#pragma once

#include "unique_fd.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fwemu {

class SerialHost {
 public:
  // Opens a pty with its slave in raw mode. Throws std::system_error.
  SerialHost();

  int master_fd() const { return master_.get(); }
  const std::string& slave_path() const { return slave_path_; }

  // Bytes the program on the slave side wrote; never waits.
  std::vector<uint8_t> read_available();
  // Sends what the line takes now. With nobody reading the slave the line
  // fills up, and like a real line without a listener it loses the rest.
  void send(std::span<const uint8_t> bytes);

 private:
  UniqueFd master_;
  // Held open so the master never sees a hang-up while no program has the
  // port open.
  UniqueFd slave_;
  std::string slave_path_;
};

}  // namespace fwemu
