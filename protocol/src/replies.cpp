/*
 * Tests and decodes replies by fixed byte positions in the 11-byte buffer. Only firmware_text
 * limits its loop by the returned count. Each other test either demands an exact count, requires a
 * minimum count, or ignores the count.
 */
#include <protocol/replies.h>

#include <algorithm>

namespace kelc::protocol {
namespace {

// A count outside the buffer (a misbehaving read) never widens what we look at.
std::size_t valid_count(const Reply& reply) {
  return static_cast<std::size_t>(std::clamp(reply.count, 0, static_cast<int>(kReplyBufferSize)));
}

std::uint8_t digit_pair(std::uint8_t first, std::uint8_t second) {
  // For example, "3F" becomes 0x33 and 0x3F after the letter shift, and gives 3*16 + 15 = 0x3F.
  return static_cast<std::uint8_t>(((first - 0x30) * 16 + (second - 0x30)) & 0xFF);
}

}  // namespace

bool is_parameter_reply(const Reply& reply) { return reply.at(0) == 0x01 && reply.at(5) == 0x0D; }

bool acknowledges(const Reply& reply) { return reply.bytes[1] == '0'; }

bool acknowledges_exactly(const Reply& reply) { return reply.count == 3 && acknowledges(reply); }

ParameterWord decode_parameter(Reply& reply) {
  for (std::size_t i = 1; i <= 4; ++i)
    if (reply.at(i) > 0x39) reply.bytes[i] = static_cast<char>(reply.at(i) - 7);
  return {digit_pair(reply.at(1), reply.at(2)), digit_pair(reply.at(3), reply.at(4))};
}

int capability_number(const Reply& reply) {
  if (reply.count != 6) return 0;
  // The digits are not checked, so with 6 bytes "1234" gives 1234, and any other characters add up
  // by their offsets from '0'.
  return (reply.at(1) - 0x30) * 1000 + (reply.at(2) - 0x30) * 100 + (reply.at(3) - 0x30) * 10 +
         (reply.at(4) - 0x30);
}

std::string firmware_text(const Reply& reply) {
  std::string text;
  const std::size_t count = valid_count(reply);
  // Byte 0 and the last returned byte are skipped; with a count of 5, bytes 1 to 3 are read.
  for (std::size_t i = 1; i + 1 < count; ++i)
    if (reply.at(i) >= 0x20) text.push_back(reply.bytes[i]);
  return text;
}

bool probe_answered(const Reply& reply) { return reply.count > 5; }

std::optional<std::string> model_name(const Reply& reply) {
  if (reply.count != 10) return std::nullopt;
  // Takes the 8 bytes from byte 1 to byte 8, leaving out the leading byte and the last byte.
  return std::string(reply.bytes.data() + 1, 8);
}

bool uu_matches(const Reply& reply) { return reply.count == 10 && reply.bytes[9] == '2'; }

}  // namespace kelc::protocol
