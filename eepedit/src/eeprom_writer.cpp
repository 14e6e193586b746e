/*
 * Sends EEPROM words one at a time over a WordLine and sorts each into sent, not sent, differing
 * or unreadable in a WriteOutcome. write() sends an SP frame per word and confirms it at once,
 * either by a GP read-back compared with the image or by finding the acknowledge among the bytes
 * heard. Words not confirmed go into a pending list. Unless the controller was found gone,
 * verify() reads each pending word back again with retries. last_word_reply and holds_acknowledge
 * pick frames out of raw bytes, and word_list and write_report turn an outcome into the user's
 * message.
 */
#include "eeprom_writer.h"

#include <algorithm>
#include <cstdio>

#include <protocol/frames.h>

#include "module1.h"

namespace romsmith {
namespace {

namespace protocol = kelc::protocol;

// A reply later than its wait is still taken within one more such wait.
constexpr std::uint16_t kLateMargin = 350;
// Late replies are gathered in steps of 50 up to the 350 margin, so at most seven extra waits
// follow the first one.
constexpr std::uint16_t kGatherStep = 50;
// Before the closing read-back, replies still on their way are let in and dropped.
constexpr std::uint16_t kSettle = 350;
// In verify() each pending word is read back up to three times before it counts as unreadable.
constexpr int kReadBackAttempts = 3;
// Words in a row with nothing at all coming back: the controller is gone.
constexpr int kSilentWordsWhenGone = 8;
// Words in a row that cannot be read back: the rest are not tried.
constexpr int kUnreadableInARow = 4;

constexpr std::uint8_t kFrameStart = 0x01;
constexpr std::uint8_t kFrameEnd = 0x0D;

// Only upper-case hex digits count: a reply spelled with 'a' to 'f' is not taken as a word.
bool upper_hex_digit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int digit_value(std::uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::string two_digits(int word) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", word);
  return text;
}

}  // namespace

std::optional<EepromWord> last_word_reply(const std::vector<std::uint8_t>& bytes) {
  std::optional<EepromWord> found;
  // Every start position is tried, and a later match overwrites an earlier one, so the last good
  // frame wins. Example: 01 '1' 'A' '0' 'F' 0D gives high 26 and low 15.
  for (std::size_t i = 0; i + 6 <= bytes.size(); ++i) {
    if (bytes[i] != kFrameStart || bytes[i + 5] != kFrameEnd) continue;
    if (!std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     bytes.begin() + static_cast<std::ptrdiff_t>(i) + 5, upper_hex_digit))
      continue;
    found = EepromWord{static_cast<std::uint8_t>(digit_value(bytes[i + 1]) * 16 + digit_value(bytes[i + 2])),
                       static_cast<std::uint8_t>(digit_value(bytes[i + 3]) * 16 + digit_value(bytes[i + 4]))};
  }
  return found;
}

bool holds_acknowledge(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint8_t kAck[] = {kFrameStart, '0', kFrameEnd};
  // The three acknowledge bytes may sit anywhere among the bytes, with other frames around them.
  return std::search(bytes.begin(), bytes.end(), std::begin(kAck), std::end(kAck)) != bytes.end();
}

std::vector<int> WriteOutcome::to_write_again() const {
  // Differing words come first and unreadable ones after, and the sort puts them back into word
  // order for the next round.
  std::vector<int> words = differing;
  words.insert(words.end(), unreadable.begin(), unreadable.end());
  std::sort(words.begin(), words.end());
  return words;
}

EepromWriter::EepromWriter(WordLine& line, WritePacing pacing, std::function<void(int word)> progress)
    : line_(line), pacing_(pacing), progress_(std::move(progress)) {}

EepromWriter::Sent EepromWriter::send_word_write(int word, EepromWord value) {
  Module1::buildsp(Module1::word_address(word), protocol::hex2(value.high), protocol::hex2(value.low));
  // Bytes left from earlier frames are dropped, so a later take() holds only what answers this
  // frame.
  line_.flush();
  Module1::waitms(pacing_.before_write);
  return line_.write() ? Sent::ok : Sent::gone;
}

std::optional<std::vector<std::uint8_t>> EepromWriter::read_back(int word, std::uint16_t wait) {
  Module1::buildgp(Module1::word_address(word));
  line_.flush();
  Module1::waitms(pacing_.before_write);
  // A refused GP yields nullopt, which both callers treat as the controller being gone.
  if (!line_.write()) return std::nullopt;
  Module1::waitms(wait);
  std::vector<std::uint8_t> bytes = line_.take();
  // Gathering stops once a word reply is in or the margin is spent, so one read-back waits at most
  // wait + 350.
  for (std::uint16_t waited = 0; !last_word_reply(bytes) && waited < kLateMargin; waited += kGatherStep) {
    Module1::waitms(kGatherStep);
    append(bytes, line_.take());
  }
  return bytes;
}

WriteOutcome EepromWriter::write(const EepromImage& image, const std::vector<int>& words) {
  WriteOutcome outcome;
  std::vector<int> pending;
  int silent_words = 0;
  for (std::size_t n = 0; n < words.size(); ++n) {
    const int word = words[n];
    const EepromWord value = image[static_cast<std::size_t>(word)];
    progress_(word);
    // gone_at is the current word. A refused SP puts this word among not_sent (from n); a refused
    // read-back leaves it sent but pending (from n + 1).
    const auto mark_gone = [&](std::size_t first_not_sent) {
      outcome.gone_at = word;
      outcome.not_sent.assign(words.begin() + static_cast<std::ptrdiff_t>(first_not_sent), words.end());
    };
    if (send_word_write(word, value) == Sent::gone) {
      mark_gone(n);
      break;
    }
    outcome.sent.push_back(word);
    Module1::waitms(pacing_.after_write);
    // Everything heard after the SP counts towards the silence check below, including in read-back
    // mode.
    std::vector<std::uint8_t> heard = line_.take();

    bool confirmed = false;
    if (pacing_.read_back) {
      const auto answer = read_back(word, pacing_.after_write);
      if (!answer) {
        mark_gone(n + 1);
        pending.push_back(word);
        break;
      }
      append(heard, *answer);
      // Only the read-back's own bytes are compared: an answer that parses to a different word, or
      // to none, leaves the word pending.
      confirmed = last_word_reply(*answer) == value;
    } else {
      // Serial mode sends no GP: it keeps gathering until the acknowledge shows up or the margin
      // is spent.
      for (std::uint16_t waited = 0; !holds_acknowledge(heard) && waited < kLateMargin; waited += kGatherStep) {
        Module1::waitms(kGatherStep);
        append(heard, line_.take());
      }
      // The controller acknowledges a word only once it is stored.
      confirmed = holds_acknowledge(heard);
    }
    if (!confirmed) pending.push_back(word);
    // Eight words in a row with nothing heard mark the controller gone, but not on the last word,
    // when there is nothing left to skip.
    silent_words = heard.empty() ? silent_words + 1 : 0;
    if (silent_words >= kSilentWordsWhenGone && n + 1 < words.size()) {
      mark_gone(n + 1);
      break;
    }
  }
  // When the controller is gone, no verify pass runs, and differing stays empty.
  if (outcome.gone_at) {
    // Nothing more can be asked of the controller: what was sent stays unconfirmed.
    outcome.unreadable = pending;
    return outcome;
  }
  verify(image, std::move(pending), outcome);
  return outcome;
}

void EepromWriter::verify(const EepromImage& image, std::vector<int> pending, WriteOutcome& outcome) {
  if (pending.empty()) return;
  // Late replies from the write pass are waited out and dropped, so they cannot be taken for
  // read-back answers.
  Module1::waitms(kSettle);
  line_.flush();
  int unreadable_in_a_row = 0;
  for (std::size_t n = 0; n < pending.size(); ++n) {
    const int word = pending[n];
    progress_(word);
    // After four unreadable words in a row, the rest are marked unreadable without being asked
    // for.
    if (unreadable_in_a_row >= kUnreadableInARow) {
      outcome.unreadable.push_back(word);
      continue;
    }
    std::optional<EepromWord> held;
    for (int attempt = 0; attempt < kReadBackAttempts && !held; ++attempt) {
      const auto answer = read_back(word, pacing_.after_write);
      if (!answer) {
        // A refused GP stops verify: this word and every later pending one end up unreadable.
        outcome.gone_at = word;
        outcome.unreadable.insert(outcome.unreadable.end(), pending.begin() + static_cast<std::ptrdiff_t>(n),
                                  pending.end());
        return;
      }
      held = last_word_reply(*answer);
    }
    if (!held) {
      outcome.unreadable.push_back(word);
      ++unreadable_in_a_row;
      continue;
    }
    unreadable_in_a_row = 0;
    if (*held != image[static_cast<std::size_t>(word)]) outcome.differing.push_back(word);
  }
}

std::string word_list(const std::vector<int>& words) {
  if (words.empty()) return {};
  std::string text = words.size() == 1 ? "word" : "words";
  // Consecutive words form runs. Example: {1,2,3,5,6,9} gives "words 01-03 05 06 09", because a
  // run of three or more becomes a range and a run of two stays as two words.
  for (std::size_t n = 0; n < words.size();) {
    std::size_t last = n;
    while (last + 1 < words.size() && words[last + 1] == words[last] + 1) ++last;
    text += " " + two_digits(words[n]);
    if (last >= n + 2) {
      text += "-" + two_digits(words[last]);
    } else if (last == n + 1) {
      text += " " + two_digits(words[last]);
    }
    n = last + 1;
  }
  return text;
}

std::string write_report(const WriteOutcome& outcome) {
  if (outcome.all_good()) return {};
  std::string text = "Error Writing!!!";
  // A gone controller gets a report with no question, since write_words shows that one with an OK
  // button only.
  if (outcome.gone_at) {
    text += "\nThe controller is gone (no answer at word " + two_digits(*outcome.gone_at) + ").";
    if (!outcome.sent.empty()) text += "\nWritten: " + word_list(outcome.sent) + ".";
    if (!outcome.unreadable.empty()) text += "\nNot confirmed: " + word_list(outcome.unreadable) + ".";
    if (!outcome.not_sent.empty()) text += "\nNot written: " + word_list(outcome.not_sent) + ".";
    return text;
  }
  if (!outcome.differing.empty())
    text += "\nThe controller holds other values than the image in " + word_list(outcome.differing) + ".";
  if (!outcome.unreadable.empty()) text += "\nNo reply when reading back " + word_list(outcome.unreadable) + ".";
  text += "\nWrite these words again ?";
  return text;
}

}  // namespace romsmith
