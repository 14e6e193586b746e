/*
 * Gives the two ways of reaching a controller the same flush, write and take: DriverLine over the
 * library channel, and SerialLine over the editor's own port. Both send the shared transmit
 * buffer.
 */
#include "word_lines.h"

#include <algorithm>
#include <span>

#include "module1.h"
#include "serial_control.h"

namespace romsmith {

void DriverLine::flush() { channel_.flush(); }

bool DriverLine::write() { return channel_.write() != 0; }

std::vector<std::uint8_t> DriverLine::take() {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    // Keeps reading until a read returns no bytes, and collects every chunk in order.
    const kelc::protocol::Reply reply = channel_.read(10);
    if (reply.count <= 0) return bytes;
    bytes.insert(bytes.end(), reply.bytes.begin(), reply.bytes.begin() + reply.count);
  }
}

void SerialLine::flush() { comm_.discard_input(); }

bool SerialLine::write() {
  // Opens the port on the first write if needed, and returns false when it cannot.
  if (!comm_.port_open() && !comm_.open()) return false;
  const auto* frame = reinterpret_cast<const std::uint8_t*>(Module1::txbuf().data());
  return comm_.send(std::span(frame, static_cast<std::size_t>(std::max(Module1::txlen(), 0))));
}

std::vector<std::uint8_t> SerialLine::take() { return comm_.take_input(); }

}  // namespace romsmith
