// Module1: what the whole editor shares — the controller name and handle,
// the direct-serial mode flag, the one transmit buffer with its builders, and
// the millisecond wait. The frames and the wait are the protocol module's, so
// both window programs build them by the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <protocol/exchange.h>
#include <protocol/replies.h>

namespace romsmith {

class SerialControl;

class Module1 {
 public:
  std::string ctrname;       // set by device selection; "RS232_DEVICE0" after a direct-serial read
  int hctrl = 0;             // as OpenController returned it; negative: failure
  std::int16_t rsmode = 0;   // 1: direct-serial mode

  static void buildcmd(std::string_view text);
  static void buildgp(std::string_view address);
  static void buildsp(std::string_view address, std::string_view high, std::string_view low);
  static const std::string& txbuf();
  static std::int32_t txlen();
  // Keeps the window responsive until ms milliseconds have passed.
  static void waitms(std::uint16_t ms);

  // "81".."BF": the parameter address of EEPROM word i.
  static std::string word_address(int word);

  // OpenController(ctrname) (or the name given) into hctrl; CloseController(hctrl).
  int open_controller();
  int open_controller(std::string_view name);
  void close_controller();
  // Closes what an operation cut short by the end of the program left open,
  // so the library's connection counts stay true.
  void close_left_open();
  // The raw channel of hctrl.
  kelc::protocol::Channel channel() const { return kelc::protocol::Channel(hctrl); }

 private:
  std::vector<int> open_handles_;
};

// The direct-serial exchange of the frame in the transmit buffer: drop what
// came before, open the port if it is closed, send, wait, take every byte
// that came back. A port that cannot be opened gives an empty reply.
kelc::protocol::Reply serial_exchange(SerialControl& comm, std::uint16_t wait_ms);

}  // namespace romsmith
