/*
 * Checks whether a controller's reply carries a well-formed parameter word, and runs the retry
 * loop around one exchange. A WordReader keeps its counters across read() calls, so the counts
 * carry from one word to the next.
 */
#include "word_reader.h"

namespace romsmith {
namespace {

constexpr int kAttemptsBeforeGivingUp = 5;
constexpr int kGiveUpsBeforeEnding = 3;

bool is_upper_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<EepromWord> word_from_reply(kelc::protocol::Reply reply) {
  // A good reply must have exactly 6 bytes and pass the protocol's parameter check; digits 1 to 4
  // are then checked one by one before decoding.
  if (reply.count != 6 || !kelc::protocol::is_parameter_reply(reply)) return std::nullopt;
  for (std::size_t i = 1; i <= 4; ++i)
    if (!is_upper_hex_digit(reply.bytes[i])) return std::nullopt;
  const kelc::protocol::ParameterWord word = kelc::protocol::decode_parameter(reply);
  return EepromWord{word.high, word.low};
}

WordReader::Result WordReader::read(const std::function<kelc::protocol::Reply()>& exchange) {
  for (;;) {
    if (const auto word = word_from_reply(exchange())) {
      if (counting_ == AttemptCount::per_word) attempts_ = 0;
      given_up_ = 0;
      return {word, false};
    }
    // Starting from 0, failures 1 to 5 retry and the sixth returns the word as given up. In
    // whole_read mode nothing lowers the count, so every later failure gives a word up at once.
    if (++attempts_ <= kAttemptsBeforeGivingUp) continue;
    failed_ = true;
    ++given_up_;
    return {std::nullopt, given_up_ > kGiveUpsBeforeEnding};
  }
}

}  // namespace romsmith
