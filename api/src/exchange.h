// The library's own exchanges with a controller over the raw channel: a
// command frame out, a fixed wait, the reply in. Every exchange flushes
// first, and the flush lets owed replies in and drops them, so a stale reply
// never answers a new frame. A reply that has not come by the end of the
// fixed wait is waited for within its lifetime (owed_replies.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kelapi {

inline constexpr size_t kMaxFrame = 255;
inline constexpr size_t kMaxReply = 254;
inline constexpr unsigned kWakeSleepMs = 30;
inline constexpr unsigned kExchangeSleepMs = 50;

// 0x01, the command text, 0x0D. A command too long for a frame gives an empty
// frame, which the channel refuses to send.
class CommandFrame {
 public:
  constexpr explicit CommandFrame(std::string_view command) {
    if (command.size() + 2 > kMaxFrame) return;
    bytes_[0] = '\x01';
    for (size_t i = 0; i < command.size(); ++i) bytes_[i + 1] = command[i];
    bytes_[command.size() + 1] = '\r';
    size_ = command.size() + 2;
  }
  constexpr std::span<const char> bytes() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, kMaxFrame> bytes_{};
  size_t size_ = 0;
};

// Wakes the controller: 0x01 "Z" 0x0D, no reply read, then 30 ms.
void SendWake(int handle);

// Flush, write, 50 ms, then the waiting reply if it is a plausible one:
// its length, or nothing when fewer than 3 bytes came or more than 254 waited.
std::optional<size_t> ExchangeFrame(int handle, std::span<const char> frame, std::span<char> reply);

// Flush, write, 50 ms, then read read_length bytes (0: as many as wait);
// returns the count read, 0 included.
int ExchangeFrameAnyLength(int handle, std::span<const char> frame, std::span<char> reply,
                           unsigned read_length);

// Flush, write (0 if the write fails), 50 ms, read exactly read_length
// bytes; 1 whatever the read brought.
int ExchangeFixedRead(int handle, std::span<const char> frame, std::span<char> reply,
                      unsigned read_length);

}  // namespace kelapi
