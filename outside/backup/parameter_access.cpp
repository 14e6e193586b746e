#include "parameter_access.h"

#include <protocol/frames.h>
#include <protocol/replies.h>

namespace outside {
namespace {

constexpr int kAttempts = 3;
// Long enough for a reply on a 9600-baud line, short enough that 35 words
// take a few seconds.
constexpr std::uint16_t kReplyWaitMs = 100;
constexpr int kReadSize = 10;

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Exactly 0x01, four upper-case hexadecimal digits, 0x0D: a lower-case or
// garbled digit would decode to a wrong word without anyone noticing.
bool whole_parameter_reply(const kelc::protocol::Reply& reply) {
  if (reply.count != 6 || !kelc::protocol::is_parameter_reply(reply)) return false;
  for (size_t i = 1; i <= 4; ++i)
    if (!upper_hex(reply.bytes[i])) return false;
  return true;
}

bool acknowledged(const kelc::protocol::Reply& reply) {
  return reply.count == 3 && reply.at(0) == 0x01 && reply.at(1) == '0' && reply.at(2) == 0x0D;
}

}  // namespace

std::optional<ParameterWord> read_parameter(kelc::protocol::Channel& channel, uint8_t address) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    kelc::protocol::buildgp(kelc::protocol::hex2(address));
    kelc::protocol::Reply reply = channel.plain(kReplyWaitMs, kReadSize);
    if (!whole_parameter_reply(reply)) continue;
    const kelc::protocol::ParameterWord word = kelc::protocol::decode_parameter(reply);
    return ParameterWord{word.high, word.low};
  }
  return std::nullopt;
}

bool write_parameter(kelc::protocol::Channel& channel, uint8_t address, ParameterWord word) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    kelc::protocol::buildsp(kelc::protocol::hex2(address), kelc::protocol::hex2(word.high),
                            kelc::protocol::hex2(word.low));
    if (acknowledged(channel.plain(kReplyWaitMs, kReadSize))) return true;
  }
  return false;
}

bool send_command(kelc::protocol::Channel& channel, std::string_view command) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    kelc::protocol::buildcmd(command);
    if (acknowledged(channel.plain(kReplyWaitMs, kReadSize))) return true;
  }
  return false;
}

}  // namespace outside
