/*
 * Opens the serial port on demand and tracks, through owed_, the replies still due for the last
 * frame. Every byte read is reported to owed_, so a later send knows whether it must first wait
 * out earlier replies.
 */
#include "serial_control.h"

#include <kelc/host.h>
#include <protocol/wait.h>

namespace romsmith {

bool SerialControl::open() {
  // An already open port returns true and leaves error_ as it was.
  if (port_.is_open()) return true;
  if (port_.open_com(comm_port_, settings_)) {
    error_.clear();
    return true;
  }
  error_ = port_.last_error_text();
  return false;
}

namespace {
constexpr std::uint16_t kOwedReplyPollMs = 10;
}  // namespace

void SerialControl::discard_input() {
  if (!port_.is_open()) return;
  take_input();  // counted, so replies already in are not waited for again
  port_.discard_input();
}

std::vector<std::uint8_t> SerialControl::take_input() {
  if (!port_.is_open()) return {};
  std::vector<std::uint8_t> bytes = port_.read_available();
  owed_.taken(bytes);
  return bytes;
}

bool SerialControl::send(std::span<const std::uint8_t> bytes) {
  if (!port_.is_open()) {
    error_ = "COM" + std::to_string(comm_port_) + " is not open";
    return false;
  }
  // Reads until owed_ no longer asks to settle or the port closes, waiting 10 ms only when nothing
  // arrived. Then whatever is still owed is forgotten.
  if (owed_.must_settle_before(bytes, kelc::now_ms())) {
    while (port_.is_open() && owed_.must_settle_before(bytes, kelc::now_ms()))
      if (take_input().empty()) kelc::protocol::waitms(kOwedReplyPollMs);
    owed_.forget();
  }
  // The port can close during the wait above.
  if (!port_.is_open()) return false;
  if (port_.write(bytes)) {
    // Records the frame and the time, so its replies are counted as owed.
    owed_.sent(bytes, kelc::now_ms());
    return true;
  }
  error_ = port_.last_error_text();
  return false;
}

}  // namespace romsmith
