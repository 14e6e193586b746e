/*
 * Builds the channel operations on the bound library calls. Flush and write store their result's
 * low 16 bits in one file-wide variable that lastres returns. The composite exchanges combine
 * write, waitms and read in a fixed order.
 */
#include <protocol/exchange.h>

#include <algorithm>

#include <kelapi/binding.h>
#include <protocol/frames.h>
#include <protocol/wait.h>

namespace kelc::protocol {
namespace {

std::uint16_t last_result = 0;

int keep(int result) {
  last_result = static_cast<std::uint16_t>(result & 0xFFFF);
  return result;
}

}  // namespace

std::uint16_t lastres() { return last_result; }

int Channel::flush() { return keep(kelapi::bound::FlushReadBuffer(handle_)); }

int Channel::write() { return keep(kelapi::bound::WriteBuffer(handle_, txbuf().data(), txlen())); }

Reply Channel::read(int size) {
  Reply reply;
  // The size is clamped to 0..10, one less than the buffer, and a negative or oversized read
  // result is clamped to 0..asked.
  const int asked = std::clamp(size, 0, static_cast<int>(kReplyBufferSize) - 1);
  if (asked > 0) reply.count = std::clamp(kelapi::bound::ReadBuffer(handle_, reply.bytes.data(), asked), 0, asked);
  return reply;
}

Reply Channel::plain(std::uint16_t wait_ms, int size) {
  flush();
  return send(wait_ms, size);
}

Reply Channel::send(std::uint16_t wait_ms, int size) {
  write();
  waitms(wait_ms);
  return read(size);
}

Reply Channel::doubled_send() {
  write();
  waitms(200);
  flush();
  return send(200, 10);
}

}  // namespace kelc::protocol
