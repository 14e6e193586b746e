#include "reply_exchange.h"

#include <kelapi/binding.h>
#include <kelc/host.h>

#include <algorithm>
#include <array>
#include <string>

namespace kelc::cli {

namespace {

// One byte time at 9600 baud is about 1 ms: polling more often finds
// nothing new, less often adds to every exchange.
constexpr DWORD kPollMs = 1;
// Longer than any reply; more is garbage (the library's own limit).
constexpr std::size_t kLongestReply = 254;

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_whole_reply(const ReplyBytes& reply) {
  return reply.size() >= 3 && reply.front() == 0x01 && reply.back() == 0x0D;
}

bool is_acknowledge(const ReplyBytes& reply) { return reply == ReplyBytes{0x01, '0', 0x0D}; }

std::optional<std::uint16_t> parameter_word(const ReplyBytes& reply) {
  if (reply.size() != 6 || !is_whole_reply(reply)) return std::nullopt;
  unsigned word = 0;
  for (std::size_t i = 1; i <= 4; ++i) {
    const int digit = hex_digit(reply[i]);
    if (digit < 0) return std::nullopt;
    word = word * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(word);
}

ReplyBytes ask(int handle, std::string_view command, std::uint32_t timeout_ms) {
  namespace api = kelapi::bound;
  std::string frame;
  frame.reserve(command.size() + 2);
  frame += '\x01';
  frame += command;
  frame += '\x0D';
  api::FlushReadBuffer(handle);
  if (!api::WriteBuffer(handle, frame.data(), static_cast<int>(frame.size()))) return {};
  const std::uint64_t deadline = kelc::now_ms() + timeout_ms;
  ReplyBytes reply;
  std::array<char, 256> chunk{};
  for (;;) {
    const UINT waiting = api::ReadLength(handle);
    if (waiting > 0) {
      const int size = static_cast<int>(std::min<std::size_t>(waiting, chunk.size()));
      const int got = api::ReadBuffer(handle, chunk.data(), size);
      for (int i = 0; i < got; ++i) reply.push_back(static_cast<std::uint8_t>(chunk[static_cast<std::size_t>(i)]));
      // A reply starts at its 0x01: bytes before it are line noise.
      const auto start = std::find(reply.begin(), reply.end(), std::uint8_t{0x01});
      reply.erase(reply.begin(), start);
      if (is_whole_reply(reply) || reply.size() > kLongestReply) return reply;
    }
    if (kelc::now_ms() >= deadline) return reply;
    Sleep(kPollMs);
  }
}

}  // namespace kelc::cli
