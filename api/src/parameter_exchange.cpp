/*
 * Retries parameter reads and acknowledged writes over two exchange paths. ExchangeFrame yields an
 * optional reply length, and ExchangeFrameAnyLength yields a count where zero or less means no
 * usable reply. Each try sends the same frame and parses into a fresh zeroed buffer. The first
 * reply that parameter_word or ends_in_acknowledge accepts ends the loop; once every try fails the
 * result is nullopt or false.
 */
#include "parameter_exchange.h"

#include <array>
#include <span>

#include "parameter_reply.h"

namespace kelapi {

// With attempts of zero or less no exchange is made at all, and nullopt comes back.
std::optional<uint16_t> read_parameter_framed(int handle, uint8_t address, int attempts,
                                              size_t max_length) {
  const CommandFrame frame = get_parameter_frame(address);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::array<char, kMaxReply> reply{};
    const auto length = ExchangeFrame(handle, frame.bytes(), reply);
    if (!length) continue;
    if (const auto word = parameter_word({reply.data(), *length}, max_length)) return word;
  }
  return std::nullopt;
}

std::optional<uint16_t> read_parameter_any_length(int handle, uint8_t address, int attempts) {
  const CommandFrame frame = get_parameter_frame(address);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::array<char, kMaxReply> reply{};
    const int length = ExchangeFrameAnyLength(handle, frame.bytes(), reply, 0);
    if (length <= 0) continue;
    const std::span<const char> read{reply.data(), static_cast<size_t>(length)};
    // Replies on this path are capped at kMaxCountedReply, so a reply longer than 128 bytes is
    // rejected even if its last six bytes form a valid parameter reply.
    if (const auto word = parameter_word(read, kMaxCountedReply)) return word;
  }
  return std::nullopt;
}

bool acknowledged_framed(int handle, const CommandFrame& frame, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::array<char, kMaxReply> reply{};
    const auto length = ExchangeFrame(handle, frame.bytes(), reply);
    if (length && ends_in_acknowledge({reply.data(), *length}, 3, kMaxReply)) return true;
  }
  return false;
}

bool acknowledged_any_length(int handle, const CommandFrame& frame, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::array<char, kMaxReply> reply{};
    const int length = ExchangeFrameAnyLength(handle, frame.bytes(), reply, 0);
    if (length <= 0) continue;
    if (ends_in_acknowledge({reply.data(), static_cast<size_t>(length)}, 3, kMaxCountedReply)) return true;
  }
  return false;
}

}  // namespace kelapi
