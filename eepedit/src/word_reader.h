// Reading one EEPROM word with the editor's retry rules. A good reply is
// exactly 6 bytes: 0x01, four upper-case hexadecimal digits, 0x0D. Failed
// attempts count up; more than 5 give the word up, and more than 3 words
// given up in a row end the read. The attempt count is not reset by a give-up,
// so the word after one is given up at its first failure.
#pragma once

#include <functional>
#include <optional>

#include <protocol/replies.h>

#include "eeprom_image.h"

namespace romsmith {

// The word a good reply carries; nullopt for anything else, including digits
// outside 0-9 and A-F, which would decode to a wrong value.
std::optional<EepromWord> word_from_reply(kelc::protocol::Reply reply);

class WordReader {
 public:
  // Through the driver a good reply resets the attempt count; on the direct
  // serial line it counts the failed attempts of the whole read.
  enum class AttemptCount { per_word, whole_read };

  struct Result {
    std::optional<EepromWord> word;  // nullopt: given up
    bool end_read = false;           // too many words given up in a row
  };

  explicit WordReader(AttemptCount counting) : counting_(counting) {}

  // Runs the exchange until a good reply comes or the word is given up.
  Result read(const std::function<kelc::protocol::Reply()>& exchange);

  // Some word was given up.
  bool failed() const { return failed_; }
  int attempts() const { return attempts_; }
  int given_up() const { return given_up_; }

 private:
  AttemptCount counting_;
  int attempts_ = 0;
  int given_up_ = 0;
  bool failed_ = false;
};

}  // namespace romsmith
