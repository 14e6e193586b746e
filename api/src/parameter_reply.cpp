/*
 * Builds the "GP" and "SP" command texts as upper-case hexadecimal and parses controller replies
 * by their tail alone. Only the last six bytes, or the last three, are examined, so whatever the
 * controller sent before its final frame is ignored. Reading accepts digits of either case;
 * writing always produces upper case.
 */
#include "parameter_reply.h"

#include <array>
#include <string_view>

namespace kelapi {
namespace {

constexpr char kFrameStart = '\x01';
constexpr char kFrameEnd = '\r';
constexpr std::string_view kUpperDigits = "0123456789ABCDEF";

std::optional<uint8_t> hex_digit(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<uint8_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
  return std::nullopt;
}

void put_hex(char* at, unsigned value, int digits) {
  // Digits are filled from the rightmost position, so the high digit lands first. For example,
  // address 0x9E with two digits writes 'E' at index 1, then '9' at index 0. Bits beyond the
  // requested digit count are dropped.
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = kUpperDigits[value & 0xFu];
    value >>= 4;
  }
}

}  // namespace

std::optional<uint8_t> hex_byte(char high, char low) {
  const auto h = hex_digit(high);
  const auto l = hex_digit(low);
  if (!h || !l) return std::nullopt;
  return static_cast<uint8_t>(*h << 4 | *l);
}

CommandFrame get_parameter_frame(uint8_t address) {
  std::array<char, 4> text{'G', 'P'};
  put_hex(&text[2], address, 2);
  return CommandFrame({text.data(), text.size()});
}

CommandFrame set_parameter_frame(uint8_t address, uint16_t word) {
  std::array<char, 8> text{'S', 'P'};
  put_hex(&text[2], address, 2);
  put_hex(&text[4], word, 4);
  return CommandFrame({text.data(), text.size()});
}

std::optional<uint16_t> parameter_word(std::span<const char> reply, size_t max_length) {
  if (reply.size() < kParameterReplyLength || reply.size() > max_length) return std::nullopt;
  // For example, a reply ending in 0x01 "12AB" 0x0D gives the word 0x12AB, whatever bytes come
  // before it.
  const auto tail = reply.last(kParameterReplyLength);
  if (tail[0] != kFrameStart || tail[5] != kFrameEnd) return std::nullopt;
  const auto high = hex_byte(tail[1], tail[2]);
  const auto low = hex_byte(tail[3], tail[4]);
  if (!high || !low) return std::nullopt;
  return make_word(*high, *low);
}

bool ends_in_acknowledge(std::span<const char> reply, size_t min_length, size_t max_length) {
  // The extra check against 3 keeps last(3) valid even when a caller passes a min_length below 3.
  if (reply.size() < min_length || reply.size() > max_length || reply.size() < 3) return false;
  const auto tail = reply.last(3);
  return tail[0] == kFrameStart && tail[1] == '0' && tail[2] == kFrameEnd;
}

}  // namespace kelapi
