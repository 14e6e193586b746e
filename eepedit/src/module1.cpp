/*
 * Gives the editor's shared Module1 state thin forwards to the protocol module's frame builders,
 * transmit buffer and wait. It also maps EEPROM words to parameter addresses. Controller opens and
 * closes go through the bound library, and each successful handle is remembered so close_left_open
 * can close any an interrupted operation left open. serial_exchange sends the current transmit
 * buffer over the editor's serial line and gathers the reply.
 */
#include "module1.h"

#include <algorithm>
#include <span>

#include <kelapi/binding.h>
#include <protocol/frames.h>
#include <protocol/wait.h>

#include "serial_control.h"

namespace romsmith {

namespace protocol = kelc::protocol;

void Module1::buildcmd(std::string_view text) { protocol::buildcmd(text); }
void Module1::buildgp(std::string_view address) { protocol::buildgp(address); }
void Module1::buildsp(std::string_view address, std::string_view high, std::string_view low) {
  protocol::buildsp(address, high, low);
}
const std::string& Module1::txbuf() { return protocol::txbuf(); }
std::int32_t Module1::txlen() { return protocol::txlen(); }
void Module1::waitms(std::uint16_t ms) { protocol::waitms(ms); }

// 128 + word: word 1 gives 129, shown as "81".
std::string Module1::word_address(int word) { return protocol::hex2(static_cast<unsigned>(128 + word)); }

int Module1::open_controller() { return open_controller(ctrname); }

int Module1::open_controller(std::string_view name) {
  hctrl = kelapi::bound::OpenController(std::string(name).c_str());
  // Only non-negative handles are recorded, so a failed open is never closed later.
  if (hctrl >= 0) open_handles_.push_back(hctrl);
  return hctrl;
}

void Module1::close_controller() {
  // CloseController runs even for an untracked handle. Only the first matching record is removed.
  kelapi::bound::CloseController(hctrl);
  if (const auto open = std::find(open_handles_.begin(), open_handles_.end(), hctrl); open != open_handles_.end())
    open_handles_.erase(open);
}

void Module1::close_left_open() {
  for (const int handle : open_handles_) kelapi::bound::CloseController(handle);
  open_handles_.clear();
}

protocol::Reply serial_exchange(SerialControl& comm, std::uint16_t wait_ms) {
  comm.discard_input();
  protocol::Reply reply;
  if (!comm.port_open() && !comm.open()) return reply;
  const auto* frame = reinterpret_cast<const std::uint8_t*>(Module1::txbuf().data());
  // A negative txlen clamps to 0 and sends nothing.
  comm.send(std::span(frame, static_cast<std::size_t>(std::max(Module1::txlen(), 0))));
  Module1::waitms(wait_ms);
  const std::vector<std::uint8_t> received = comm.take_input();
  reply.count = static_cast<int>(received.size());
  // count holds every byte received, which exceeds the bytes copied whenever more arrived than
  // reply.bytes holds.
  std::copy_n(received.begin(), std::min(received.size(), reply.bytes.size()), reply.bytes.begin());
  return reply;
}

}  // namespace romsmith
