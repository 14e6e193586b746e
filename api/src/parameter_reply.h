// Controller parameter words over the command channel: the "GP" / "SP"
// frames that name them and the replies that carry them. A parameter reply
// is 0x01, four hexadecimal digits (high byte first), 0x0D, at the end of
// whatever the controller sent; an acknowledge ends in 0x01 '0' 0x0D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "exchange.h"

namespace kelapi {

inline constexpr size_t kParameterReplyLength = 6;

// 0x01 "GP" AA 0x0D
CommandFrame get_parameter_frame(uint8_t address);
// 0x01 "SP" AA VVVV 0x0D, upper-case digits
CommandFrame set_parameter_frame(uint8_t address, uint16_t word);

// The word of a reply of kParameterReplyLength..max_length bytes whose last
// six bytes are a parameter reply. Digits of either case are read; a reply
// whose digits are not hexadecimal carries no word.
std::optional<uint16_t> parameter_word(std::span<const char> reply, size_t max_length);

// A reply of min_length..max_length bytes ending in the acknowledge.
bool ends_in_acknowledge(std::span<const char> reply, size_t min_length, size_t max_length);

// Two hexadecimal digits of either case as a byte.
std::optional<uint8_t> hex_byte(char high, char low);

inline constexpr uint8_t high_byte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline constexpr uint8_t low_byte(uint16_t word) { return static_cast<uint8_t>(word & 0xFFu); }
inline constexpr uint16_t make_word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace kelapi
