// The exchange discipline over the raw command channel: flush, write the
// transmit buffer, wait, read. Every write and flush keeps its result in
// lastres. The waits pace the exchanges; the library's flush drops replies
// still owed for earlier frames, so a plain exchange reads its own reply.
#pragma once

#include <cstdint>

#include <protocol/replies.h>

namespace kelc::protocol {

// Low 16 bits of the most recent WriteBuffer or FlushReadBuffer result.
std::uint16_t lastres();

// The raw channel of one open controller handle.
class Channel {
 public:
  explicit Channel(int handle) : handle_(handle) {}

  int flush();
  // Sends txbuf / txlen (nothing when txlen is 0).
  int write();
  // Reads up to size (at most 10) bytes into a fresh, zeroed reply buffer,
  // so the byte tests only ever see what this read returned.
  Reply read(int size);

  // Plain: flush; write; wait; read.
  Reply plain(std::uint16_t wait_ms, int size);
  // Write; wait; read, with no flush first.
  Reply send(std::uint16_t wait_ms, int size);
  // Doubled send: write; wait 200; flush; write; wait 200; read 10. The
  // reply to the first send is thrown away.
  Reply doubled_send();

  int handle() const { return handle_; }

 private:
  int handle_;
};

}  // namespace kelc::protocol
