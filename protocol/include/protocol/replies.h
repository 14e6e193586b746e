// Reading the controller's replies. A reply lands in an 11-byte buffer (a
// read of up to 10 bytes never overruns it); the tests look at fixed byte
// positions, and the count is what the read returned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelc::protocol {

inline constexpr std::size_t kReplyBufferSize = 11;

struct Reply {
  std::array<char, kReplyBufferSize> bytes{};
  int count = 0;  // bytes the read returned, 0..size asked

  std::uint8_t at(std::size_t index) const { return static_cast<std::uint8_t>(bytes[index]); }
};

struct ParameterWord {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
};

// Byte 0 is 0x01 and byte 5 is 0x0D; the count is not looked at.
bool is_parameter_reply(const Reply& reply);
// Byte 1 is "0".
bool acknowledges(const Reply& reply);
// Exactly 3 bytes and byte 1 is "0" (the reset and restore replies).
bool acknowledges_exactly(const Reply& reply);

// Decodes the four digits in place: a byte above "9" loses 7, so "A".."F"
// become the codes after "9"; then high = d1 * 16 + d2, low = d3 * 16 + d4.
// Lower-case or other characters decode to wrong values, never to an error;
// each result keeps its low 8 bits.
ParameterWord decode_parameter(Reply& reply);

// The "ii" reply: four decimal digits when exactly 6 bytes came, else 0.
int capability_number(const Reply& reply);

// The "OI" reply: bytes 1 .. count - 2 in order, without control characters.
std::string firmware_text(const Reply& reply);

// The probe counts a controller as answering when more than 5 bytes came.
bool probe_answered(const Reply& reply);
// Identification needs exactly 10 bytes: the model name is bytes 1..8.
std::optional<std::string> model_name(const Reply& reply);
// The "Uu" check: exactly 10 bytes and byte 9 is "2".
bool uu_matches(const Reply& reply);

}  // namespace kelc::protocol
